#include "door/term/console.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_support.h"

namespace {

struct ConsoleTest : ::testing::Test {
    FakeConsoleBackend backend;
    void SetUp() override { ConsoleUseBackend(&backend); }
    void TearDown() override { ConsoleUseBackend(nullptr); }
    // "status" in black on grey on rows 24-25, then the window back on rows 1-23, cleared.
    static void StatusRowsThenBody() {
        ConsoleWindow(1, 24, 80, 25);
        textAttribute = 0x70;
        ConsoleClear();
        ConsoleWrite("status");
        ConsoleWindow(1, 1, 80, 23);
        textAttribute = 7;
        ConsoleClear();
    }
};

TEST_F(ConsoleTest, GotoOutsideTheWindowIsIgnored) {
    ConsoleWindow(1, 1, 80, 23);
    ConsoleGotoXY(5, 7);
    // Each pair lies one step outside an edge: row 0, column 0, column 81 and row 24.
    for (auto [x, y] : {std::pair{1, 0}, {0, 1}, {81, 1}, {1, 24}}) {
        ConsoleGotoXY(x, y);
        EXPECT_EQ(ConsoleWhereX(), 5);
        EXPECT_EQ(ConsoleWhereY(), 7);
    }
    ConsoleWindow(0, 1, 80, 25);  // does not fit: ignored
    EXPECT_EQ(console.windowBottom, 23);
}

TEST_F(ConsoleTest, WritingInTheBottomRightCellScrollsOnlyTheWindow) {
    StatusRowsThenBody();
    ConsoleWrite("top");
    ConsoleGotoXY(80, 23);
    ConsoleWrite("Z");
    EXPECT_EQ(ConsoleRowText(1).substr(0, 3), "   ");  // scrolled away
    EXPECT_EQ(ConsoleRowText(22).back(), 'Z');
    EXPECT_EQ(ConsoleWhereX(), 1);
    EXPECT_EQ(ConsoleWhereY(), 23);
    EXPECT_EQ(ConsoleRowText(24).substr(0, 6), "status");
    EXPECT_EQ(ConsoleCellAt(1, 24).attr, 0x70);
    EXPECT_EQ(ConsoleCellAt(1, 23).attr, 7);
}

TEST_F(ConsoleTest, ControlBytes) {
    ConsoleWindow(1, 1, 80, 23);
    ConsoleClear();
    // Backspace lets 'X' replace 'c', and CR lets 'Y' replace 'a'. LF keeps the column, so 'Z'
    // lands in column 2 of row 2.
    ConsoleWrite("abc\bX\rY\nZ\a");
    EXPECT_EQ(ConsoleRowText(1).substr(0, 3), "YbX");
    EXPECT_EQ(ConsoleRowText(2).substr(0, 3), " Z ");
    EXPECT_EQ(backend.beeps, 1);
    ConsoleGotoXY(1, 5);
    ConsoleWrite("\b\x01\x1E\xFE");  // BS at the left edge stays; the rest are glyphs
    EXPECT_EQ(ConsoleRowText(5).substr(0, 3), "\x01\x1E\xFE");
}

TEST_F(ConsoleTest, ClearEolAndColours) {
    ConsoleWindow(1, 1, 80, 23);
    ConsoleWrite(std::string(80, 'x'));
    ConsoleGotoXY(40, 1);
    ConsoleSetForeground(14);
    // 9 & 7 is 1, which with foreground 14 gives 0x1E.
    ConsoleSetBackground(9);  // only the low three bits of a background count
    EXPECT_EQ(textAttribute, 0x1E);
    ConsoleClearEol();
    EXPECT_EQ(ConsoleRowText(1), std::string(39, 'x') + std::string(41, ' '));
    EXPECT_EQ(ConsoleCellAt(80, 1).attr, 0x1E);
    EXPECT_EQ(ConsoleWhereX(), 40);
}

TEST_F(ConsoleTest, ReadLineEditsAndLimits) {
    // Esc throws away "abc" typed so far, and reading goes on with "de".
    backend.Type(
        "ab\bc\x1b"
        "de\r");
    EXPECT_EQ(ConsoleReadLine(), "de");
    backend.Type(std::string(130, 'q') + "\r");
    EXPECT_EQ(ConsoleReadLine(), std::string(126, 'q'));
    // 0x40 is also '@', so it would show up in the line if just the leading 0 were dropped.
    backend.keys = {0, 0x40, 'k', '\r'};  // an extended key has no meaning while a line is read
    EXPECT_EQ(ConsoleReadLine(), "k");
}

// Whole-width scrolls move no cells; what the backend is shown must still be the screen in
// order, with the rows outside the window where they were, narrow scrolls mixed in.
TEST_F(ConsoleTest, ScrolledRowsArePresentedInScreenOrder) {
    StatusRowsThenBody();
    for (int i = 1; i <= 60; ++i) ConsoleWrite("line " + std::to_string(i) + "\r\n");
    ConsoleWindow(1, 1, 10, 23);  // a narrow window moves its cells row by row
    ConsoleGotoXY(1, 23);
    ConsoleWrite("\r\n");
    ConsoleWindow(1, 1, 80, 23);
    ConsoleGotoXY(1, 23);
    ConsoleWrite("\r\nlast");
    ConsoleFlush();
    for (int row = 1; row <= kConsoleRows; ++row) {
        std::string shown;
        for (const ConsoleCell& cell : backend.shown.cells[row - 1])
            shown.push_back(static_cast<char>(cell.ch));
        EXPECT_EQ(shown, ConsoleRowText(row)) << "row " << row;
    }
    // Rows 1-22 held lines 39-60; the narrow scroll took their first ten columns up one row and
    // the whole-width one took everything up one more.
    EXPECT_EQ(ConsoleRowText(1).substr(0, 10), "line 41   ");
    EXPECT_EQ(ConsoleRowText(1).substr(10, 2), "  ");
    EXPECT_EQ(ConsoleRowText(20).substr(0, 7), "line 60");
    EXPECT_EQ(ConsoleRowText(23).substr(0, 4), "last");
    EXPECT_EQ(ConsoleRowText(24).substr(0, 6), "status");
    EXPECT_EQ(backend.shown.cells[23][0].attr, 0x70);
    // Writing after the rows were put in order goes on where it should.
    ConsoleWrite("!");
    EXPECT_EQ(ConsoleRowText(23).substr(0, 5), "last!");
}

TEST_F(ConsoleTest, OutputIsPresentedInBatches) {
    FakeClock clock;
    ConsoleFlush();
    int before = backend.presents;
    // However many writes come together, they may cost one present at most; the write after 100 ms
    // brings the total to exactly one.
    for (int i = 0; i < 1000; ++i) ConsoleWrite("x");
    EXPECT_LE(backend.presents - before, 1);
    clock.ms += 100;
    ConsoleWrite("y");
    EXPECT_EQ(backend.presents - before, 1);
}

// Every cell gets its own character and attribute, so a copy from the wrong place shows.
struct ConsoleRectTest : ConsoleTest {
    void Pattern() {
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column) {
                ConsoleCell& cell = ConsoleCellAt(column, row);
                cell.ch = static_cast<uint8_t>(column + 32);
                cell.attr = static_cast<uint8_t>(row);
            }
    }
};

TEST_F(ConsoleRectTest, ScreenOffsets) {
    struct Case {
        int row, column, offset;
    } cases[] = {{1, 1, 0}, {1, 80, 158}, {2, 1, 160}, {5, 1, 640}, {25, 80, 3998}};
    for (const Case& c : cases) EXPECT_EQ(ScreenOffset(c.row, c.column), c.offset);
}

TEST_F(ConsoleRectTest, SavedRowIsCharacterThenAttribute) {
    Pattern();
    std::vector<uint8_t> buffer(160, 0xEE);
    SaveScreenRect(1, 5, 80, 5, buffer.data());
    for (int column = 1; column <= 80; ++column) {
        EXPECT_EQ(buffer[(column - 1) * 2], column + 32);
        EXPECT_EQ(buffer[(column - 1) * 2 + 1], 5);
    }
}

TEST_F(ConsoleRectTest, RestoreBringsBackOnlyTheRectangle) {
    Pattern();
    std::vector<uint8_t> buffer(11 * 4 * 2);
    SaveScreenRect(10, 3, 20, 6, buffer.data());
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

TEST_F(ConsoleRectTest, CellsOffTheScreenAreSkipped) {
    Pattern();
    std::vector<uint8_t> buffer(3 * 2 * 2);
    SaveScreenRect(79, 25, 81, 26, buffer.data());
    EXPECT_EQ(buffer[0], 79 + 32);
    EXPECT_EQ(buffer[2], 80 + 32);
    EXPECT_EQ(buffer[4], ' ');
    for (uint8_t& b : buffer) b = 'z';
    RestoreScreenRect(79, 25, 81, 26, buffer.data());
    EXPECT_EQ(ConsoleCellAt(80, 25).ch, 'z');
    EXPECT_EQ(ConsoleCellAt(79, 24).ch, 79 + 32);
}

}  // namespace
