/*
 * Draws the two status rows, 24 and 25, under a fake clock and reads them back from the console's
 * own screen, cell by cell. The fixture sets the entry time, the caller and a door window that
 * ends at row 23. Each test then changes some of that shared state, draws, and compares text or
 * attributes at fixed columns. The last test skips the drawing and checks the minute arithmetic
 * behind the time fields.
 */
#include "door/runtime/status_line.h"

#include <gtest/gtest.h>

#include "door/runtime/caller_info.h"
#include "door/term/console.h"
#include "test_support.h"
#include "tests/support/door_state.h"

namespace {

struct StatusLineTest : FreshDoorState, ::testing::Test {
    FakeClock clock;
    void SetUp() override {
        ConsoleUseBackend(nullptr);
        callerInfo.userName = "Jane Doe";
        doorTitle = "HQR Tavrins v5.0";
        clock.SetTime(10, 0, 0);
        // Entry equals the clock here, so the time online is 0 until a test moves the clock.
        entryTime = clock.now;
        ConsoleWindow(1, 1, 80, 23);
    }
    // Columns count from 1 as on the screen, hence the minus 1 for substr.
    std::string Field(int row, int column, size_t length) {
        return ConsoleRowText(row).substr(column - 1, length);
    }
};

TEST_F(StatusLineTest, CallerViewFieldsAndPositions) {
    callerInfo.securityLevel = 20;
    callerInfo.minutesLeft = 3;
    // Five minutes after entry: Time On shows 5, and Time Left shows 3 - 5 = -2, not cut off at 0.
    clock.SetTime(10, 5, 0);
    DrawStatusLine(true);
    EXPECT_EQ(Field(24, 1, 10), " Jane Doe ");
    EXPECT_EQ(Field(24, 32, 16), "HQR Tavrins v5.0");
    EXPECT_EQ(Field(24, 66, 14), "Time On  :   5");
    EXPECT_EQ(Field(25, 2, 18), "Security Level: 20");
    EXPECT_EQ(Field(25, 33, 15), "[HOME] For Help");
    EXPECT_EQ(Field(25, 52, 7), "(LOCAL)");
    EXPECT_EQ(Field(25, 66, 14), "Time Left : -2");
    EXPECT_EQ(ConsoleCellAt(80, 25).attr, 0x70);
    EXPECT_EQ(ConsoleCellAt(1, 24).attr, 0x70);
}

TEST_F(StatusLineTest, TextsReachingColumn80DoNotScrollTheStatusRows) {
    callerInfo.minutesLeft = 1440;
    // The name is longer than a row. It must neither push away the fields to its right nor spill
    // into row 25.
    callerInfo.userName = std::string(90, 'N');
    DrawStatusLine(true);
    DrawStatusLine(false);
    // The label fills columns 66 to 76 and 1440 fills 77 to 80, the last cell of the screen, where
    // an ordinary write would scroll.
    EXPECT_EQ(Field(25, 66, 15), "Time Left :1440");
    EXPECT_EQ(Field(25, 2, 15), "Security Level:");
    EXPECT_EQ(Field(24, 66, 14), "Time On  :   0");
    EXPECT_EQ(Field(24, 2, 10), "NNNNNNNNNN");
    EXPECT_EQ(ConsoleCellAt(1, 25).ch, ' ');
}

// The start column is 55 minus half the length, rounded down: 55 - 6 / 2 = 52 for "(2400)", 55 - 8
// / 2 = 51 for "(115200)".
TEST_F(StatusLineTest, RateIsCentredOnColumn55) {
    struct Case {
        int32_t rate;
        int column;
        std::string text;
    } cases[] = {{2400, 52, "(2400)"}, {115200, 51, "(115200)"}, {0, 52, "(LOCAL)"}};
    for (const Case& c : cases) {
        callerInfo.baudRate = c.rate;
        DrawStatusLine(true);
        EXPECT_EQ(Field(25, c.column, c.text.size()), c.text);
        // "(LOCAL)" follows the wider "(115200)", so column 51 must have been cleared.
        EXPECT_EQ(Field(25, c.column - 1, 1), " ");
    }
}

TEST_F(StatusLineTest, LeavesTheDoorWindowAsItWas) {
    ConsoleGotoXY(12, 7);
    textAttribute = 0x1E;
    DrawStatusLine(false);
    EXPECT_EQ(ConsoleWhereX(), 12);
    EXPECT_EQ(ConsoleWhereY(), 7);
    EXPECT_EQ(textAttribute, 0x1E);
    EXPECT_EQ(console.windowBottom, 23);
    EXPECT_TRUE(console.screen.cursorVisible);
}

TEST_F(StatusLineTest, HelpViewAndEmptyTitle) {
    doorTitle = "";
    DrawStatusLine(true);
    EXPECT_EQ(Field(24, 20, 40), std::string(40, ' '));
    statusHelpShown = true;
    DrawStatusLine(true);
    EXPECT_EQ(Field(24, 2, 19), "[F6] Take 5 Minutes");
    EXPECT_EQ(Field(24, 30, 21), "[ALT]+[D] Drop To DOS");
    EXPECT_EQ(Field(24, 65, 14), "[F9] Quit Door");
    EXPECT_EQ(Field(25, 2, 19), "[F7] Give 5 Minutes");
    EXPECT_EQ(Field(25, 30, 15), "[F10] Chat Mode");
    EXPECT_EQ(Field(25, 52, 7), "       ");  // freshly cleared
}

// Whole minutes count, rounded down: 23:59:30 to 0:00:40 is 70 seconds, so 1, and 59 seconds give
// 0. SetTime leaves the date alone, so midnight shows only as a time of day that went backwards.
TEST_F(StatusLineTest, MinutesOnlineAcrossMidnight) {
    struct Case {
        int entry[3];
        int now[3];
        int16_t minutes;
    } cases[] = {
        {{23, 59, 30}, {0, 0, 40}, 1},
        {{10, 0, 59}, {10, 1, 58}, 0},
        {{10, 0, 0}, {11, 30, 0}, 90},
    };
    for (const Case& c : cases) {
        clock.SetTime(c.entry[0], c.entry[1], c.entry[2]);
        entryTime = clock.now;
        clock.SetTime(c.now[0], c.now[1], c.now[2]);
        EXPECT_EQ(MinutesOnline(), c.minutes);
    }
    // The clock still stands at the last case, 90 minutes online, so 60 - 90 = -30.
    callerInfo.minutesLeft = 60;
    EXPECT_EQ(MinutesRemaining(), -30);
}

}  // namespace
