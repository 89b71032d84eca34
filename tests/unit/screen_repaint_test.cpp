#include "door/term/screen_repaint.h"

#include <gtest/gtest.h>

#include <string>

#include "door/term/console.h"
#include "door/term/local_ansi.h"
#include "tests/unit/door_term_fixture.h"

namespace {

struct ScreenRepaintTest : DoorTermTest {
    // Every cell its own character and colour, so a cell taken from the wrong place shows.
    static ConsoleScreen Pattern() {
        ConsoleScreen s;
        for (int r = 0; r < kConsoleRows; ++r)
            for (int c = 0; c < kConsoleColumns; ++c)
                s.cells[r][c] = ConsoleCell{static_cast<uint8_t>('A' + (r * 7 + c) % 26),
                                            static_cast<uint8_t>((r * 3 + c) % 97)};
        return s;
    }
    // The door window's cells that a repaint brings back: rows 1-22, row 23 up to column 78.
    // Their own colours from the first cell that is not black on black (the colour a repaint
    // starts in shows before it), or plain throughout.
    static void ExpectWindowCells(const ConsoleScreen& want, bool attributesToo, uint8_t plain) {
        bool coloured = false;
        for (int r = 1; r <= 23; ++r)
            for (int c = 1; c <= (r == 23 ? 78 : 80); ++c) {
                const ConsoleCell& got = ConsoleCellAt(c, r);
                const ConsoleCell& cell = want.cells[r - 1][c - 1];
                coloured = coloured || (attributesToo && cell.attr != 0);
                ASSERT_EQ(got.ch, cell.ch) << c << "," << r;
                ASSERT_EQ(got.attr, coloured ? cell.attr : plain) << c << "," << r;
            }
    }
};

// The local screen takes the saved cells directly; the caller's terminal, playing what was sent,
// ends up with the same picture.
TEST_F(ScreenRepaintTest, BothSidesShowTheSavedCells) {
    ConnectCaller();
    const ConsoleScreen saved = Pattern();
    DoorRepaintWindow(saved, 14, 1, 5, 7);
    std::string wire = caller.Received();
    ExpectWindowCells(saved, true, 0x1E);
    EXPECT_EQ(ConsoleWhereX(), 5);
    EXPECT_EQ(ConsoleWhereY(), 7);
    EXPECT_EQ(textAttribute, 0x1E);

    ConsoleUseBackend(&keyboard);
    ConsoleWindow(1, 1, 80, 23);
    LocalAnsiReset();
    LocalAnsiWrite(wire);
    ExpectWindowCells(saved, true, 0x1E);
    EXPECT_EQ(ConsoleWhereX(), 5);
    EXPECT_EQ(ConsoleWhereY(), 7);
}

// A caller without ANSI gets a form feed and the characters alone; the local screen shows them
// in the colour in effect, as the caller's terminal does.
TEST_F(ScreenRepaintTest, APlainCallerGetsTheCharactersInOneColour) {
    ConnectCaller();
    callerInfo.ansiGraphics = false;
    textAttribute = 0x07;
    const ConsoleScreen saved = Pattern();
    DoorRepaintWindow(saved, 14, 1, 5, 7);
    std::string wire = caller.Received();
    ExpectWindowCells(saved, false, 0x07);
    ASSERT_EQ(wire.size(), 1u + 22 * 80 + 78 + 2);
    EXPECT_EQ(wire.front(), '\x0C');
    EXPECT_EQ(wire.find('\x1B'), std::string::npos);
    EXPECT_EQ(wire.substr(wire.size() - 2), " \b");
    std::string firstRow;
    for (int c = 0; c < 80; ++c) firstRow.push_back(static_cast<char>(saved.cells[0][c].ch));
    EXPECT_EQ(wire.substr(1, 80), firstRow);
}

}  // namespace
