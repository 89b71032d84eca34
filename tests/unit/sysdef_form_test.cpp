/*
 * Covers the sysop's own questionnaire in two steps: choosing the questions from the file's text,
 * and running the form so that one stamped record is added to forms.dat. The form tests put the
 * files in place, queue the caller's lines, call SysopDefinedForm and compare the whole log. Runs
 * that end early must leave the log as it was.
 */
#include "door/app/sysdef_form.h"

#include <gtest/gtest.h>

#include "app_form_support.h"

namespace {

using Questions = std::vector<std::string>;

struct SysdefFormTest : AppFormTest {
    void SetUp() override {
        AppFormTest::SetUp();
        // Starts from an empty log, so a test can compare its full contents with a single record.
        Put("forms.dat", "");
    }
    std::string Stamp() { return FormStampText("Ann Caller", ClockTime{1997, 1, 7, 2}); }
};

Questions Numbered(int count) {
    Questions q;
    for (int i = 1; i <= count; ++i) q.push_back("Q" + std::to_string(i));
    return q;
}

std::string Lines(const Questions& q) {
    std::string out;
    for (const std::string& l : q) out += l + "\r\n";
    return out;
}

// Questions run up to the first empty line, to Ctrl-Z or to thirty, whichever comes first. The
// first line is taken even when empty, so the result has at least one entry. A line of 300
// characters keeps its first 255.
TEST(SysopQuestions, WhichLinesAreAsked) {
    struct Case {
        const char* what;
        std::string file;
        Questions asked;
    } cases[] = {
        {"three", "Age?\r\nJob?\r\nPets?\r\n", {"Age?", "Job?", "Pets?"}},
        {"no final line end", "Age?\r\nJob?", {"Age?", "Job?"}},
        {"empty third line", "A\r\nB\r\n\r\nD\r\n", {"A", "B"}},
        {"empty first line", "\r\nB\r\nC\r\n", {""}},
        {"no line at all", "", {""}},
        {"Ctrl-Z ends the file",
         "A\r\nB\r\n\x1A"
         "C\r\n",
         {"A", "B"}},
        {"exactly thirty", Lines(Numbered(30)), Numbered(30)},
        {"more than thirty", Lines(Numbered(34)), Numbered(30)},
        {"long line cut", std::string(300, 'q') + "\r\n", {std::string(255, 'q')}},
    };
    for (const Case& c : cases) EXPECT_EQ(SysopQuestionsToAsk(c.file), c.asked) << c.what;
}

TEST_F(SysdefFormTest, RecordPairsEachQuestionWithItsAnswer) {
    Put("SYSDEF.DAT", "Your age?\r\nYour job?\r\n\r\nNever asked\r\n");
    // An empty answer still counts: its question is logged with nothing after the colon and space.
    TypeLines({"42", ""});
    SysopDefinedForm();
    EXPECT_EQ(ReadFile("forms.dat"), Stamp() + "Your age? : 42\r\nYour job? : \r\n");
    EXPECT_EQ(callerInfo.securityLevel, 10);
    EXPECT_FALSE(formIncomplete);
    EXPECT_EQ(Row(8).substr(7, 9), "Your job?");
}

TEST_F(SysdefFormTest, AnswersStopAtFortyFiveCharacters) {
    Put("sysdef.dat", "Tell me\r\n");  // the sysop's spelling of the name does not matter
    // Sixteen or more keys too many would be no different: of these 60 characters the first 45 are
    // logged and the other 15 are dropped.
    TypeLines({std::string(60, 'a')});
    SysopDefinedForm();
    EXPECT_EQ(ReadFile("forms.dat"), Stamp() + "Tell me : " + std::string(45, 'a') + "\r\n");
}

TEST_F(SysdefFormTest, PlainCallerGetsQuestionsInTheFlow) {
    callerInfo.ansiGraphics = false;
    Put("configed.scr", "CONFIGED\r\n");
    Put("SYSDEF.DAT", "One?\r\nTwo?\r\n");
    TypeLines({"1", "2"});
    SysopDefinedForm();
    EXPECT_EQ(ReadFile("forms.dat"), Stamp() + "One? : 1\r\nTwo? : 2\r\n");
    // The screen file exists, yet a caller without ANSI graphics must not be shown it on any of
    // the 23 rows.
    for (int row = 1; row <= 23; ++row) EXPECT_EQ(Row(row).find("CONFIGED"), std::string::npos);
}

TEST_F(SysdefFormTest, MissingQuestionsStopTheDoorBeforeTheLog) {
    EXPECT_EQ(EndCode([] { SysopDefinedForm(); }), 2);
    // Still empty, so the stamp may not be written before the questions have been found.
    EXPECT_EQ(ReadFile("forms.dat"), "");
}

TEST_F(SysdefFormTest, FormCutShortLeavesNoPartRecord) {
    Put("SYSDEF.DAT", "One?\r\nTwo?\r\n");
    Put("forms.dat", "before\r\n");
    // One line for two questions: the keys run out at the second, after the first answer was
    // accepted. Neither the stamp nor that answer may reach the log, so the record has to be held
    // back until the form is complete.
    TypeLines({"1"});
    EXPECT_EQ(EndCode([] { SysopDefinedForm(); }), kOutOfKeys);
    EXPECT_EQ(ReadFile("forms.dat"), "before\r\n");
}

}  // namespace
