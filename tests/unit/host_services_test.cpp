/*
 * Checks the services the door has from its host: the length of a time-slice release, a wait that
 * input can end, and saving and restoring screen rectangles. The fixture puts a fake backend under
 * the console, and Pattern marks the cells so that SaveScreenRect and RestoreScreenRect can be
 * compared by position. Coordinates start at 1, and a saved cell takes two bytes, character then
 * attribute, row by row.
 */
#include "door/serial/host_services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "door/runtime/door_startup.h"
#include "door/term/console.h"
#include "platform/wait.h"
#include "tests/unit/test_support.h"

namespace {

struct HostServicesTest : ::testing::Test {
    FakeConsoleBackend backend;
    HostServicesTest() { ConsoleUseBackend(&backend); }
    // The backend is a member of this object and the settings are global, so they are put back
    // before the member is destroyed.
    ~HostServicesTest() override {
        multitaskerKind = 0;
        PlatformWatchFd(kWaitConsole, -1);
        ConsoleUseBackend(nullptr);
    }
    // Every cell gets its own character and attribute, so a copy from the wrong place shows.
    void Pattern() {
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column) {
                ConsoleCell& cell = ConsoleCellAt(column, row);
                // Characters run from 33 to 112, so no patterned cell looks like the blank (32)
                // that a clear leaves.
                cell.ch = static_cast<uint8_t>(column + 32);
                cell.attr = static_cast<uint8_t>(row);
            }
    }
};

TEST(ReleaseWaitMs, UpToTheNextWholeSecond) {
    // The wait is (100 - hundredths) * 10 ms, so 90 gives 100; a full 100 gives 1 instead of 0.
    struct {
        int hundredths, ms;
    } cases[] = {{0, 1000}, {1, 990}, {90, 100}, {99, 10}, {100, 1}};
    for (const auto& c : cases) EXPECT_EQ(ReleaseWaitMs(c.hundredths), c.ms) << c.hundredths;
}

// A release waits on the descriptors the door watches: input that is there already ends the
// wait, which reports it (a wait that did not watch the keyboard would sleep and report none).
TEST_F(HostServicesTest, TheWaitOfAReleaseEndsWithInput) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The byte is in the pipe before the wait starts, so the descriptor is readable from the
    // outset and the 60 seconds are never used up.
    ASSERT_EQ(write(fds[1], "k", 1), 1);
    PlatformWatchFd(kWaitConsole, fds[0]);
    EXPECT_EQ(PlatformWait(60000) & (1u << kWaitConsole), 1u << kWaitConsole);
    close(fds[0]);
    close(fds[1]);
}

TEST_F(HostServicesTest, ScreenOffsets) {
    struct Case {
        // The offset is ((row - 1) * 80 + column - 1) * 2; row 25, column 80 gives (1920 + 79) * 2
        // = 3998.
        int row, column, offset;
    } cases[] = {{1, 1, 0}, {1, 80, 158}, {2, 1, 160}, {5, 1, 640}, {25, 80, 3998}};
    for (const Case& c : cases) EXPECT_EQ(ScreenOffset(c.row, c.column), c.offset);
}

TEST_F(HostServicesTest, SavedRowIsCharacterThenAttribute) {
    Pattern();
    std::vector<uint8_t> buffer(160, 0xEE);
    SaveScreenRect(1, 5, 80, 5, buffer.data());
    for (int column = 1; column <= 80; ++column) {
        EXPECT_EQ(buffer[(column - 1) * 2], column + 32);
        EXPECT_EQ(buffer[(column - 1) * 2 + 1], 5);
    }
}

TEST_F(HostServicesTest, RestoreBringsBackOnlyTheRectangle) {
    Pattern();
    // Columns 10 to 20 and rows 3 to 6, both ends included, are 11 by 4 cells of two bytes.
    std::vector<uint8_t> buffer(11 * 4 * 2);
    SaveScreenRect(10, 3, 20, 6, buffer.data());
    // The clear fills with this attribute; 0x1F is 31, above the 25 rows, so it differs from each
    // patterned attribute.
    textAttribute = 0x1F;
    ConsoleWindow(1, 1, 80, 25);
    ConsoleClear();
    RestoreScreenRect(10, 3, 20, 6, buffer.data());
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            bool inside = row >= 3 && row <= 6 && column >= 10 && column <= 20;
            const ConsoleCell& cell = ConsoleCellAt(column, row);
            EXPECT_EQ(cell.ch, inside ? column + 32 : ' ') << column << "," << row;
            EXPECT_EQ(cell.attr, inside ? row : 0x1F) << column << "," << row;
        }
    EXPECT_TRUE(console.dirty);
}

TEST_F(HostServicesTest, CellsOffTheScreenAreSkipped) {
    Pattern();
    // Columns 79 to 81 of rows 25 and 26 are six cells, of which two are on the screen. The others
    // keep their place in the buffer, and column 81 is saved as a blank at byte 4.
    std::vector<uint8_t> buffer(3 * 2 * 2);
    SaveScreenRect(79, 25, 81, 26, buffer.data());
    EXPECT_EQ(buffer[0], 79 + 32);
    EXPECT_EQ(buffer[2], 80 + 32);
    EXPECT_EQ(buffer[4], ' ');
    for (uint8_t& b : buffer) b = 'z';
    RestoreScreenRect(79, 25, 81, 26, buffer.data());
    EXPECT_EQ(ConsoleCellAt(80, 25).ch, 'z');
    // A restore that wrapped or clamped the missing cells could damage a neighbour such as this
    // one.
    EXPECT_EQ(ConsoleCellAt(79, 24).ch, 79 + 32);
}

}  // namespace
