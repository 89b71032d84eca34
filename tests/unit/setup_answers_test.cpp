/*
 * Runs tables of typed answers through the setup program's answer checks. SetupTakeAnswer gets a
 * kind and the typing, and either hands back the line to store or refuses; for a refused kind
 * SetupAnswerHint must have a text. ParseRateAnswer is tested apart, since it only sorts a line
 * into number, blank or not a number and leaves the sign to its caller: -5 is a number to it, yet
 * is refused as a rate.
 */
#include "setup/setup_answers.h"

#include <gtest/gtest.h>

namespace {

using Kind = SetupAnswerKind;

TEST(SetupAnswers, EachKindTakesWhatTheDoorReads) {
    struct Case {
        Kind kind;
        const char* answer;
        const char* line;  // nullptr: refused
    } cases[] = {
        {Kind::kText, "", ""},
        {Kind::kText, " Sam  Sysop ", " Sam  Sysop "},
        {Kind::kBbsSoftware, "gap", "gap"},
        {Kind::kBbsSoftware, " TriBBS ", "TriBBS"},
        {Kind::kBbsSoftware, "DOOR32", "DOOR32"},
        {Kind::kBbsSoftware, "GAP(Door.SYS)", nullptr},
        {Kind::kBbsSoftware, "", nullptr},
        {Kind::kDirectory, "/srv/bbs/node1", "/srv/bbs/node1/"},
        {Kind::kDirectory, "/srv/bbs/node1/", "/srv/bbs/node1/"},
        {Kind::kDirectory, "C:\\TRIBBS", "C:\\TRIBBS\\"},
        {Kind::kDirectory, "node1", "node1/"},
        {Kind::kDirectory, "   ", nullptr},
        {Kind::kRate, "38400", "38400"},
        {Kind::kRate, "0", "0"},
        {Kind::kRate, "-5", nullptr},
        {Kind::kRate, "", nullptr},
        {Kind::kLevel, "32767", "32767"},
        {Kind::kLevel, "32768", nullptr},
        {Kind::kLevel, "020", "20"},
        {Kind::kLevel, "-1", nullptr},
        {Kind::kMinutes, "15 minutes", "15"},
        {Kind::kMinutes, "fifteen", nullptr},
        {Kind::kYesNo, "y", "Y"},
        {Kind::kYesNo, "N", "N"},
        {Kind::kYesNo, "yes", nullptr},
        {Kind::kYesNo, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The start value proves that an accepted answer is stored: for the empty text answer the
        // line must become "", which an untouched string would not match.
        std::string line = "untouched";
        EXPECT_EQ(SetupTakeAnswer(c.kind, c.answer, line), c.line != nullptr);
        if (c.line) {
            EXPECT_EQ(line, c.line);
        }
        // Every kind that can refuse says what it wants.
        if (!c.line) {
            EXPECT_STRNE(SetupAnswerHint(c.kind), "");
        }
    }
}

// With 63 characters from column 17 the last one stands in column 79, as 17 + 63 - 1 = 79. kText
// is left out because the table above has no refusal for it.
TEST(SetupAnswers, HintsFitBesideTheDoorCfgQuestions) {
    // Shown from column 17 and kept off column 80, where a character would wrap the line.
    for (Kind kind : {Kind::kBbsSoftware, Kind::kDirectory, Kind::kRate, Kind::kLevel,
                      Kind::kMinutes, Kind::kYesNo})
        EXPECT_LE(std::string(SetupAnswerHint(kind)).size(), 63u) << SetupAnswerHint(kind);
}

// The edges are those of int32_t: 2147483647 is read, while -2147483649, one below the smallest
// value, counts as not a number instead of wrapping.
TEST(SetupRateAnswer, ReadsTheFirstWord) {
    struct Case {
        const char* line;
        RateAnswer kind;
        int32_t value;
    } cases[] = {
        {"19200", RateAnswer::kNumber, 19200},
        {"19200 baud", RateAnswer::kNumber, 19200},
        {"\t 38400\t", RateAnswer::kNumber, 38400},
        {"-5", RateAnswer::kNumber, -5},
        {"2147483647", RateAnswer::kNumber, 2147483647},
        {"", RateAnswer::kBlank, 0},
        {"   ", RateAnswer::kBlank, 0},
        {"baud 19200", RateAnswer::kNotANumber, 0},
        {"19200x", RateAnswer::kNotANumber, 0},
        {"+", RateAnswer::kNotANumber, 0},
        {"--5", RateAnswer::kNotANumber, 0},
        {"-2147483649", RateAnswer::kNotANumber, 0},
        {"99999999999999999999", RateAnswer::kNotANumber, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        int32_t value = 0;
        EXPECT_EQ(ParseRateAnswer(c.line, value), c.kind);
        // The out value is compared for numbers only, so the 0 in the other rows is not checked.
        if (c.kind == RateAnswer::kNumber) {
            EXPECT_EQ(value, c.value);
        }
    }
}

}  // namespace
