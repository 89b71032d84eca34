/*
 * Runs the visiting sysop form in its plain and its screen version, then checks the record in
 * forms.dat, the caller's level and minutes, and the text on the console. The file starts empty,
 * so its whole content can be compared with one expected record. The versions treat blanks
 * differently: nine empty answers still upgrade in the plain form, while one empty comment
 * prevents it in the screen form.
 */
#include "door/app/visiting_sysop_form.h"

#include <gtest/gtest.h>

#include "app_form_support.h"

namespace {

struct VisitingSysopFormTest : AppFormTest {
    void SetUp() override {
        AppFormTest::SetUp();
        Put("forms.dat", "");
        sysopControl.visitingSysopLevel = 50;
        sysopControl.visitingSysopMinutes = 30;
        // With these settings an upgrade shows as level 50 and 12 + 30 = 42 minutes; without one
        // the minutes stay at 12.
        callerInfo.minutesLeft = 12;
    }
    // The answer lines and the stamp come from the door's own functions, so a comparison checks
    // the order of the parts, the upgrade line and the end marker, not the wording of the answer
    // lines.
    std::string ExpectedRecord(const VisitingSysopAnswers& a, bool upgraded) {
        return VisitingSysopRecordLines(a) + FormStampText("Ann Caller", ClockTime{1997, 1, 7, 2}) +
               (upgraded ? "Upgraded security level!\r\n" : "") +
               "************************** END OF USER **************************\r\n";
    }
    static VisitingSysopAnswers Full() {
        return VisitingSysopAnswers{"Owl", "555", "Bob", "B", "WWIV", "14400", "USR", "c1", "c2"};
    }
};

TEST_F(VisitingSysopFormTest, PlainFormOfEmptyAnswersStillUpgrades) {
    callerInfo.ansiGraphics = false;
    TypeLines({"", "", "", "", "", "", "", "", ""});
    VisitingSysopFormPlain();
    EXPECT_EQ(ReadFile("forms.dat"), ExpectedRecord(VisitingSysopAnswers{}, true));
    EXPECT_EQ(callerInfo.securityLevel, 50);
    EXPECT_EQ(callerInfo.minutesLeft, 42);
    EXPECT_EQ(MinutesRemaining(), 42);
    EXPECT_FALSE(formIncomplete);
    // substr counts from 0 and screen columns from 1, so this text starts in column 66.
    EXPECT_EQ(Row(25).substr(65, 14), "Time Left : 42");
    EXPECT_EQ(Row(25).substr(1, 18), "Security Level: 50");
}

TEST_F(VisitingSysopFormTest, PlainFormTakesLongCommentsWhole) {
    callerInfo.ansiGraphics = false;
    std::string comment(70, 'c');
    TypeLines({"Owl", "555", "Bob", "B", "WWIV", "14400", "USR", comment, "two"});
    VisitingSysopFormPlain();
    EXPECT_NE(ReadFile("forms.dat").find("\r\nComment 1: " + comment + "\r\nComment 2: two\r\n"),
              std::string::npos);
}

TEST_F(VisitingSysopFormTest, EarlierEmptyAnswerBlocksThePlainUpgrade) {
    formIncomplete = true;
    // Every answer is filled in, so only the flag set beforehand can hold back the upgrade.
    WriteVisitingSysopRecord(Full(), false);
    EXPECT_EQ(ReadFile("forms.dat"), ExpectedRecord(Full(), false));
    EXPECT_EQ(callerInfo.securityLevel, 10);
    EXPECT_EQ(callerInfo.minutesLeft, 12);
}

TEST_F(VisitingSysopFormTest, ScreenFormWithOneEmptyCommentDoesNotUpgrade) {
    TypeLines({"Owl", "555", "Bob", "B", "WWIV", "14400", "USR", std::string(60, 'x'), ""});
    VisitingSysopFormScreen();
    VisitingSysopAnswers expected = Full();
    // The screen field keeps 48 of the 60 characters typed; the plain form takes 70 whole.
    expected.comment1 = std::string(48, 'x');
    expected.comment2 = "";
    EXPECT_EQ(ReadFile("forms.dat"), ExpectedRecord(expected, false));
    EXPECT_TRUE(formIncomplete);
    EXPECT_EQ(callerInfo.securityLevel, 10);
    EXPECT_EQ(callerInfo.minutesLeft, 12);
    // Answers at column 25 of their rows, the saving message at column 4 of row 20.
    EXPECT_EQ(Row(5).substr(24, 3), "Owl");
    EXPECT_EQ(Row(12).substr(24, 3), "USR");
    // Reads one cell more than the field holds: the blank shows that the excess was not echoed.
    EXPECT_EQ(Row(14).substr(24, 49), std::string(48, 'x') + " ");
    EXPECT_EQ(Row(20).substr(3, 28), "Writing Data to disk........");
}

TEST_F(VisitingSysopFormTest, MinutesUseSixteenBitArithmetic) {
    struct Case {
        int16_t start, added, after;
    } cases[] = {{12, 0, 12}, {45, -50, -5}, {32767, 1, -32768}};
    // The sum wraps instead of stopping at the limit: 32767 + 1 gives -32768.
    for (const Case& c : cases) {
        callerInfo.minutesLeft = c.start;
        sysopControl.visitingSysopMinutes = c.added;
        WriteVisitingSysopRecord(Full(), true);
        EXPECT_EQ(callerInfo.minutesLeft, c.after);
    }
}

TEST_F(VisitingSysopFormTest, FormCutShortWritesNothing) {
    // Two of the nine answers, after which the keys run out in the middle of the form.
    TypeLines({"Owl", "555"});
    EXPECT_EQ(EndCode([] { VisitingSysopFormScreen(); }), kOutOfKeys);
    EXPECT_EQ(ReadFile("forms.dat"), "");
    EXPECT_EQ(callerInfo.securityLevel, 10);
}

}  // namespace
