/*
 * Checks an answer against its kind of question and turns it into the line to write.
 * SetupTakeAnswer and SetupAnswerHint index one table by the kind, so a check and its hint stay
 * side by side. The numeric kinds all go through ParseRateAnswer, which other code can also call
 * directly. Nothing here keeps state between calls.
 */
#include "setup/setup_answers.h"

#include <climits>

namespace {

// The cast matters where char is signed: without it, bytes above 127 would be negative and count
// as blanks. Control characters such as tab and CR do count.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string Trimmed(const std::string& text) {
    size_t start = 0, end = text.size();
    while (start < end && IsBlank(text[start])) ++start;
    while (end > start && IsBlank(text[end - 1])) --end;
    return text.substr(start, end - start);
}

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool TakeText(const std::string& answer, std::string& line) {
    line = answer;
    return true;
}

// The door compares line 1 after upper-casing and without trimming: blanks would make every
// start fail, so they are left out; the letters stay as the sysop typed them.
bool TakeBbsSoftware(const std::string& answer, std::string& line) {
    static const char* const kKeywords[] = {"GAP", "PCB",    "SF",   "RBBS",
                                            "WC",  "TRIBBS", "WWIV", "DOOR32"};
    std::string word = Trimmed(answer);
    for (const char* keyword : kKeywords) {
        if (Upper(word) == keyword) {
            line = word;
            return true;
        }
    }
    return false;
}

// The door joins file names straight to line 2. The separator added is the one the path
// already uses, so a DOS-style path stays one; blanks at either end are typing slips.
bool TakeDirectory(const std::string& answer, std::string& line) {
    // A blank answer is refused only after line has been emptied, so line means something only
    // when the result is true.
    line = Trimmed(answer);
    if (line.empty()) return false;
    char last = line.back();
    // C:\BBS has only backslashes and gets another one; /bbs, a plain bbs and a path mixing both
    // kinds get a slash.
    if (last != '/' && last != '\\')
        line += line.find('/') == std::string::npos && line.find('\\') != std::string::npos ? '\\'
                                                                                            : '/';
    return true;
}

bool TakeNumber(const std::string& answer, int32_t highest, std::string& line) {
    int32_t value = 0;
    // A negative number parses without trouble, so it has to be refused here. The line is rebuilt
    // from the value, not copied: "+015 min" is written as 15.
    if (ParseRateAnswer(answer, value) != RateAnswer::kNumber || value < 0 || value > highest)
        return false;
    line = std::to_string(value);
    return true;
}

bool TakeRate(const std::string& answer, std::string& line) {
    return TakeNumber(answer, INT32_MAX, line);
}

bool TakeSixteenBits(const std::string& answer, std::string& line) {
    return TakeNumber(answer, INT16_MAX, line);
}

bool TakeYesNo(const std::string& answer, std::string& line) {
    std::string word = Upper(Trimmed(answer));
    if (word != "Y" && word != "N") return false;
    line = word;
    return true;
}

// Rows are picked by the enum's numeric value without a bounds check, so a new SetupAnswerKind
// needs its row at the same position.
struct KindRow {
    bool (*take)(const std::string& answer, std::string& line);
    const char* hint;
};

// In the order of SetupAnswerKind.
const KindRow kKinds[] = {
    {TakeText, ""},
    {TakeBbsSoftware, "Type one of GAP, PCB, SF, RBBS, WC, TRIBBS, WWIV or DOOR32."},
    {TakeDirectory, "Type the full path of the board's drop-file directory."},
    {TakeRate, "Type 0, or the rate your port is locked at, such as 38400."},
    {TakeSixteenBits, "Type a security level, a whole number from 0 to 32767."},
    {TakeSixteenBits, "Type the minutes, a whole number from 0 to 32767."},
    {TakeYesNo, "Type Y for yes or N for no."},
};

}  // namespace

bool SetupTakeAnswer(SetupAnswerKind kind, const std::string& answer, std::string& line) {
    return kKinds[static_cast<int>(kind)].take(answer, line);
}

const char* SetupAnswerHint(SetupAnswerKind kind) {
    return kKinds[static_cast<int>(kind)].hint;
}

// Sets value only together with kNumber; on the other two results the caller's old value stays.
RateAnswer ParseRateAnswer(const std::string& line, int32_t& value) {
    size_t start = 0;
    while (start < line.size() && IsBlank(line[start])) ++start;
    if (start == line.size()) return RateAnswer::kBlank;
    size_t end = start;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    std::string word = line.substr(start, end - start);
    bool negative = word[0] == '-';
    size_t digits = word[0] == '-' || word[0] == '+' ? 1 : 0;
    // A sign with no digits after it, as in "-" or "+ 5", is not a number.
    if (digits == word.size()) return RateAnswer::kNotANumber;
    int64_t magnitude = 0;
    for (size_t i = digits; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9') return RateAnswer::kNotANumber;
        magnitude = magnitude * 10 + (word[i] - '0');
        // Testing after each digit keeps magnitude far below the 64-bit limit, however long the
        // word is. The extra 1 lets -2147483648 through, while 2147483648 without the sign is
        // refused.
        if (magnitude > int64_t{INT32_MAX} + (negative ? 1 : 0)) return RateAnswer::kNotANumber;
    }
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return RateAnswer::kNumber;
}
