/*
 * Checks the new user form from typed answers to the record in forms.dat. NewUserFormPlain and
 * NewUserFormScreen fill the global newUserAnswers from scripted keys, and WriteNewUserRecord
 * appends stamp, answers and end line, raising the caller's level when no answer is empty. An
 * empty answer sets formIncomplete, which persists and blocks upgrades for later records too.
 * Tests that run out of keys on purpose stop through EndCode with kOutOfKeys, which lets them look
 * at a half-finished screen.
 */
#include "door/app/new_user_form.h"

#include <gtest/gtest.h>

#include "app_form_support.h"

namespace {

struct NewUserFormTest : AppFormTest {
    void SetUp() override {
        AppFormTest::SetUp();
        // Records are appended to a log that must already exist; an empty one keeps the expected
        // text free of the header.
        Put("forms.dat", "");
        // The level a complete record grants; the tests expect the caller to reach 20.
        sysopControl.newUserLevel = 20;
    }
    static NewUserAnswers FullAnswers() {
        return NewUserAnswers{"Ann Caller", "Annie",    "1 Elm St", "Hilltown", "CA",
                              "90210",      "555-1212", "555-1313", "1/2/1970", "Single",
                              "F",          "a friend", "the files"};
    }
    // The upgrade line sits between the answers and the end line, and is absent when no upgrade
    // took place.
    std::string ExpectedRecord(const NewUserAnswers& a, bool upgraded) {
        return FormStampText("Ann Caller", ClockTime{1997, 1, 7, 2}) + NewUserRecordLines(a) +
               (upgraded ? "Upgraded security level!\r\n" : "") +
               "************************** END OF USER **************************\r\n";
    }
};

TEST_F(NewUserFormTest, FillerAlternatesTrianglesFromTheDownOne) {
    struct Case {
        int width;
        std::string bytes;
    } cases[] = {
        {2, "\x1F\x1E"},
        {5, "\x1F\x1E\x1F\x1E\x1F"},
        {13, "\x1F\x1E\x1F\x1E\x1F\x1E\x1F\x1E\x1F\x1E\x1F\x1E\x1F"},
        {21,
         "\x1F\x1E\x1F\x1E\x1F\x1E\x1F\x1E\x1F\x1E\x1F\x1E\x1F\x1E\x1F\x1E\x1F\x1E\x1F\x1E\x1F"},
    };
    for (const Case& c : cases) EXPECT_EQ(FieldFiller(c.width), c.bytes) << c.width;
    // Width 30 is no plain alternation: nine characters are followed by the 21-wide filler, which
    // starts over. Nine is odd, so the first part ends on the down triangle and the second begins
    // with one, leaving two side by side at positions 8 and 9.
    std::string thirty = FieldFiller(30);
    ASSERT_EQ(thirty.size(), 30u);
    EXPECT_EQ(thirty.substr(0, 9), FieldFiller(21).substr(0, 9));
    EXPECT_EQ(thirty[8], '\x1F');
    EXPECT_EQ(thirty[9], '\x1F');
    EXPECT_EQ(thirty.substr(9), FieldFiller(21));
}

TEST_F(NewUserFormTest, CompleteRecordUpgradesAndShowsTheLevel) {
    newUserAnswers = FullAnswers();
    WriteNewUserRecord();
    EXPECT_EQ(ReadFile("forms.dat"), ExpectedRecord(FullAnswers(), true));
    EXPECT_EQ(callerInfo.securityLevel, 20);
    EXPECT_FALSE(formIncomplete);
    // Row returns text from column 1 at position 0, so this message starts in column 2.
    EXPECT_EQ(Row(25).substr(1, 18), "Security Level: 20");
    EXPECT_EQ(Row(20).substr(3, 28), "Writing Data to disk........");
}

TEST_F(NewUserFormTest, AnEmptyAnswerRulesOutUpgradesForTheRestOfTheCall) {
    // Each field in turn left empty, the zip code (second half of a shared line) included.
    std::string NewUserAnswers::*fields[] = {&NewUserAnswers::realName, &NewUserAnswers::state,
                                             &NewUserAnswers::zipCode, &NewUserAnswers::calledFor};
    // Pointers to members let one loop blank a different answer each time.
    for (auto field : fields) {
        Put("forms.dat", "");
        // The flag outlasts a record, so without this reset the second field's run would pass
        // because of the first field's.
        formIncomplete = false;
        callerInfo.securityLevel = 10;
        newUserAnswers = FullAnswers();
        newUserAnswers.*field = "";
        NewUserAnswers partial = newUserAnswers;
        WriteNewUserRecord();
        // The second record is complete and still brings no upgrade, which shows that the flag
        // decides and not just the current answers.
        newUserAnswers = FullAnswers();
        WriteNewUserRecord();
        EXPECT_EQ(ReadFile("forms.dat"),
                  ExpectedRecord(partial, false) + ExpectedRecord(FullAnswers(), false));
        EXPECT_TRUE(formIncomplete);
        EXPECT_EQ(callerInfo.securityLevel, 10);
    }
}

TEST_F(NewUserFormTest, PlainFormCutsLongAnswersWhenStored) {
    callerInfo.ansiGraphics = false;
    std::string name25(25, 'n'), state40(40, 's');
    // One line for each of the 13 questions in form order; an empty string is just Enter.
    TypeLines({name25, "", "addr", "city", state40, "1234567", "v", "d", "b", "m", "x", "h", "c"});
    NewUserFormPlain();
    EXPECT_EQ(newUserAnswers.realName, std::string(21, 'n'));
    EXPECT_EQ(newUserAnswers.alias, "");
    EXPECT_EQ(newUserAnswers.state, "ss");
    EXPECT_EQ(newUserAnswers.zipCode, "12345");
    EXPECT_EQ(newUserAnswers.calledFor, "c");
    // The surplus characters were read with their own line and cut afterwards, so none of them is
    // left to answer the next question.
    EXPECT_TRUE(keyboard.keys.empty());
}

TEST_F(NewUserFormTest, ScreenFormTakesNoMoreThanTheFieldWidth) {
    TypeLines({std::string(25, 'n'), "al", "ad", "ci", "STATE", "1234567", "v", "d", "b", "m", "x",
               std::string(35, 'h'), "c"});
    NewUserFormScreen();
    EXPECT_EQ(newUserAnswers.realName, std::string(21, 'n'));
    EXPECT_EQ(newUserAnswers.state, "ST");
    EXPECT_EQ(newUserAnswers.zipCode, "12345");
    EXPECT_EQ(newUserAnswers.heardFrom, std::string(30, 'h'));
    // The question takes 55 of the 73 columns from column 8 on, so 18 blanks must follow, with
    // nothing left of earlier questions.
    EXPECT_EQ(Row(8).substr(7), "What did you call this bbs for? (message, files, etc..:" +
                                    std::string(80 - 7 - 55, ' '));
    // The typed "c" replaced the first filler character, a down triangle, and the up triangle
    // after it is still there.
    EXPECT_EQ(Row(9).substr(7, 3), "[c\x1E");
    // The opening bracket is at position 7 and the field is 30 wide, which puts the closing one at
    // 7 + 31.
    EXPECT_EQ(Row(9)[7 + 31], ']');
}

TEST_F(NewUserFormTest, ScreenFormWithoutItsScreenWritesOverTheLastQuestion) {
    // Three answers, then no more keys: the form waits on City over what Address left.
    TypeLines({"Ann", "Annie", "1 Elm"});
    EXPECT_EQ(EndCode([] { NewUserFormScreen(); }), kOutOfKeys);
    // "City:" covers the first five characters of "Address:", and the remaining "ss:" stays
    // visible because nothing cleared the row.
    EXPECT_EQ(Row(8).substr(7, 8), "City:ss:");
    EXPECT_EQ(Row(9).substr(7, 23), "[" + FieldFiller(21) + "]");
    // Nothing reaches the log while the form is still being filled in.
    EXPECT_EQ(ReadFile("forms.dat"), "");
}

TEST_F(NewUserFormTest, ScreenFormDrawsConfigedBeforeEveryQuestion) {
    // A screen file that clears and homes: every question starts on a fresh screen.
    Put("configed.scr", "\x1B[2J\x1B[1;1HTop\r\n");
    TypeLines({"Ann", "Annie", "1 Elm"});
    EXPECT_EQ(EndCode([] { NewUserFormScreen(); }), kOutOfKeys);
    EXPECT_EQ(Row(1).substr(0, 3), "Top");
    // With the screen cleared before the question, blanks stand where the end of "Address:" would
    // otherwise remain.
    EXPECT_EQ(Row(8).substr(7, 8), "City:   ");
}

}  // namespace
