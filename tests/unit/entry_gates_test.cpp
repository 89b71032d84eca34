#include "door/app/entry_gates.h"

#include <gtest/gtest.h>

#include "door/app/new_user_form.h"
#include "door/runtime/caller_info.h"
#include "door/term/console.h"
#include "test_support.h"

namespace {

struct DropFileMatchTest : ::testing::Test {
    FakeConsoleBackend screen;
    void SetUp() override {
        ConsoleUseBackend(&screen);
        callerInfo = CallerInfo{};
        callerInfo.ansiGraphics = false;
        callerInfo.baudRate = 0;  // a local caller: the hang-up does nothing
        callerInfo.userName = "John Caller";
        callerInfo.userAlias = "Johnny";
        callerInfo.userPhone = "555-123-4567";
        newUserAnswers = NewUserAnswers{};
        newUserAnswers.realName = "John Caller";
        newUserAnswers.alias = "Johnny";
        newUserAnswers.voicePhone = "555-123-4567";
    }
    void TearDown() override {
        // newUserAnswers is global and would carry into later tests; the screen is a member, so
        // the console must release it before it is destroyed.
        newUserAnswers = NewUserAnswers{};
        ConsoleUseBackend(nullptr);
    }
    // Searches row by row, so a message counts only when it stands whole on one row.
    int MessagesOnScreen() {
        int count = 0;
        for (int row = 1; row <= 23; ++row)
            if (ConsoleRowText(row).find(
                    "User Info Does not Match BBS Entered Info!  Hanging Up!") != std::string::npos)
                ++count;
        return count;
    }
};

TEST_F(DropFileMatchTest, ComparesEachPairIgnoringLetterCaseAndOuterBlanks) {
    struct Case {
        const char* what;
        std::string NewUserAnswers::*field;
        std::string typed;
        int differingPair;  // -1: all three equal
    } cases[] = {
        {"name in other case", &NewUserAnswers::realName, "john caller", -1},
        {"name upper-cased as some boards store it", &NewUserAnswers::realName, "JOHN CALLER", -1},
        {"name with a trailing blank", &NewUserAnswers::realName, "John Caller ", -1},
        {"name with a leading blank", &NewUserAnswers::realName, "  John Caller", -1},
        {"name with one blank too many inside", &NewUserAnswers::realName, "John  Caller", 0},
        {"name with a tab at the end", &NewUserAnswers::realName, "John Caller\t", 0},
        {"another name", &NewUserAnswers::realName, "Joan Caller", 0},
        {"name cut short", &NewUserAnswers::realName, "John Calle", 0},
        {"alias in other case", &NewUserAnswers::alias, "JOHNNY", -1},
        {"another alias", &NewUserAnswers::alias, "Jonny", 1},
        {"phone without dashes", &NewUserAnswers::voicePhone, "5551234567", 2},
        {"phone with blanks around", &NewUserAnswers::voicePhone, " 555-123-4567 ", -1},
    };
    for (const Case& c : cases) {
        NewUserAnswers answers = newUserAnswers;
        answers.*c.field = c.typed;
        std::array<bool, 3> expected{};
        if (c.differingPair >= 0) expected[c.differingPair] = true;
        EXPECT_EQ(DropFileDifferences(callerInfo, answers), expected) << c.what;
    }
    EXPECT_EQ(DropFileDifferences(callerInfo, newUserAnswers), (std::array<bool, 3>{}));
    // A drop file's name in capitals, with the padding some boards leave.
    callerInfo.userName = "JOHN CALLER  ";
    EXPECT_EQ(DropFileDifferences(callerInfo, newUserAnswers), (std::array<bool, 3>{}));
    // Only ASCII letters fold: a board's upper-casing leaves code page 437 letters alone.
    callerInfo.userAlias = "J\x9ARGEN";
    newUserAnswers.alias = "J\x81rgen";
    EXPECT_EQ(DropFileDifferences(callerInfo, newUserAnswers),
              (std::array<bool, 3>{false, true, false}));
}

TEST_F(DropFileMatchTest, AllEqualPassesSilently) {
    EXPECT_TRUE(DropFileMatchGate());
    EXPECT_EQ(MessagesOnScreen(), 0);
}

TEST_F(DropFileMatchTest, FormNeverRunFailsAllThree) {
    newUserAnswers = NewUserAnswers{};
    EXPECT_FALSE(DropFileMatchGate());
    // Three messages show that the gate does not stop at the first difference.
    EXPECT_EQ(MessagesOnScreen(), 3);
}

TEST_F(DropFileMatchTest, OneDifferenceShowsOneMessage) {
    // One digit short: a matching start is not enough.
    newUserAnswers.voicePhone = "555-123-456";
    EXPECT_FALSE(DropFileMatchGate());
    EXPECT_EQ(MessagesOnScreen(), 1);
}

TEST_F(DropFileMatchTest, EmptyDropFileValuesMatchAFormNeverRun) {
    // Two empty strings are equal, so the gate passes even though nothing was entered.
    callerInfo.userName = callerInfo.userAlias = callerInfo.userPhone = "";
    newUserAnswers = NewUserAnswers{};
    EXPECT_TRUE(DropFileMatchGate());
}

}  // namespace
