#pragma once
// What each of the setup program's questions accepts and the line it writes for an answer: an
// answer the door could not use is asked for again, so the files never stop a later start.
#include <cstdint>
#include <string>

enum class SetupAnswerKind : uint8_t {
    kText,         // anything, written as typed
    kBbsSoftware,  // one of the door's drop-file keywords, in any letter case
    kDirectory,    // the drop-file directory; a final separator is added when it has none
    kRate,         // 0 or a locked port rate; the first word counts, the rest is ignored
    kLevel,        // a security level: 0 to 32767, as the door keeps 16 bits
    kMinutes,      // minutes to add: 0 to 32767
    kYesNo,        // y, Y, n or N, written as Y or N
};

// Checks one answer (typed, or for Enter the current value) of a question of that kind. True,
// with the line to write, when the door can use it; blanks around a word do not count.
bool SetupTakeAnswer(SetupAnswerKind kind, const std::string& answer, std::string& line);
// The one line that says what is wanted when an answer was refused.
const char* SetupAnswerHint(SetupAnswerKind kind);

enum class RateAnswer { kBlank, kNumber, kNotANumber };
// A line typed for the locked rate. Blank lines come before the number; otherwise the first
// word must be an optional sign and decimal digits that fit 32 bits, and the rest is ignored.
RateAnswer ParseRateAnswer(const std::string& line, int32_t& value);
