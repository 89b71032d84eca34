// LocalAnsiWrite takes runs of glyphs and whole sequences at once; the local screen must end up
// exactly as if every byte had gone through LocalAnsiPutChar on its own.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "door/runtime/caller_info.h"
#include "door/term/console.h"
#include "door/term/door_output.h"
#include "door/term/local_ansi.h"
#include "platform/console_backend.h"

namespace {

// Bounds are screen coordinates from 1 with both ends included, so columns 11 to 30 are a window
// 20 wide.
struct Window {
    int left, top, right, bottom;
};

// Everything the interpreter and the console keep.
struct Snapshot {
    // The screen is held by value, because the second run overwrites the console while the first
    // result is still needed.
    ConsoleScreen screen;
    int column, row;
    uint8_t attribute;
    // Bytes of a sequence still waiting for its end; comparing them catches a write that finishes
    // or drops a sequence too early even when the cells agree.
    std::string sequence;
    int16_t savedRow, savedColumn;
};

Snapshot Take() {
    return Snapshot{ConsoleScreenInOrder(), ConsoleWhereX(),     ConsoleWhereY(),
                    textAttribute,          LocalAnsiSequence(), LocalAnsiSavedRow(),
                    LocalAnsiSavedColumn()};
}

// Puts the console and the interpreter into one known state, so that two runs differ only in how
// the input is delivered. The setup text goes through LocalAnsiPutChar in both runs, which keeps
// LocalAnsiWrite out of the starting point.
void Start(const Window& w, const std::string& setup) {
    ConsoleUseBackend(ConsoleHeadlessBackend());
    LocalAnsiReset();
    // Something on every row, so that a scroll or a clear that goes wrong shows.
    for (int row = 1; row <= kConsoleRows; ++row)
        for (int column = 1; column <= kConsoleColumns; ++column)
            ConsoleCellAt(column, row) = ConsoleCell{
                static_cast<uint8_t>('A' + (row + column) % 26), static_cast<uint8_t>(row)};
    // The fill covers the whole screen, cells outside the window included, so output that strays
    // over the window's edge is noticed too.
    ConsoleWindow(w.left, w.top, w.right, w.bottom);
    for (unsigned char ch : setup) LocalAnsiPutChar(ch);
}

// Produces the reference result that the other way of writing is measured against.
Snapshot ByteByByte(const Window& w, const std::string& setup, const std::string& input) {
    Start(w, setup);
    for (unsigned char ch : input) LocalAnsiPutChar(ch);
    return Take();
}

// The input in writes of `piece` bytes (0: one write), so sequences and runs split anywhere.
Snapshot InWrites(const Window& w, const std::string& setup, const std::string& input,
                  size_t piece) {
    Start(w, setup);
    // A step longer than the input makes the loop run once; an empty input causes no write at all.
    if (piece == 0) piece = input.size() + 1;
    for (size_t at = 0; at < input.size(); at += piece)
        LocalAnsiWrite(std::string_view(input).substr(at, piece));
    return Take();
}

// Compares the state first and then the cells. The wanted side comes first in the argument list,
// so swapping the two would turn the failure messages round.
void ExpectSame(const Snapshot& want, const Snapshot& got) {
    EXPECT_EQ(got.column, want.column);
    EXPECT_EQ(got.row, want.row);
    EXPECT_EQ(got.attribute, want.attribute);
    EXPECT_EQ(got.sequence, want.sequence);
    EXPECT_EQ(got.savedRow, want.savedRow);
    EXPECT_EQ(got.savedColumn, want.savedColumn);
    for (int row = 0; row < kConsoleRows; ++row)
        for (int column = 0; column < kConsoleColumns; ++column) {
            const ConsoleCell& a = want.screen.cells[row][column];
            const ConsoleCell& b = got.screen.cells[row][column];
            if (a.ch != b.ch || a.attr != b.attr) {
                // Only the first differing cell is reported, since one wrong scroll would
                // otherwise list a large part of the screen.
                ADD_FAILURE() << "cell " << column + 1 << "," << row + 1 << ": want '" << a.ch
                              << "'/" << int(a.attr) << ", got '" << b.ch << "'/" << int(b.attr);
                return;
            }
        }
}

constexpr Window kBody{1, 1, 80, 23};
// Twenty columns by eight rows away from the screen's corner, so mixing up window and screen
// coordinates shows.
constexpr Window kNarrow{11, 5, 30, 12};
// One column by four rows: each glyph is at the right edge as soon as it is placed, so runs can
// never be longer than one.
constexpr Window kOneColumn{40, 3, 40, 6};

struct WriteCase {
    const char* name;
    Window window;
    std::string setup;
    std::string input;
};

// Glyph bytes above 0x7F, which would turn negative if they were handled as signed characters.
const std::string kBlocks = "\xB0\xB1\xB2\xDB\xDC\xDF";

const WriteCase kCases[] = {
    {"WrapAtTheRightEdge", kBody, "\x1B[5;70H",
     std::string(35, 'x') + "\x1B[1;31m" + std::string(100, 'y')},
    {"ExactlyToTheEdge", kBody, "\x1B[2;71H", "0123456789Z"},
    {"BottomRightScrolls", kBody, "\x1B[23;75H\x1B[0;1;33;44m", "abcdefgh\r\nlast" + kBlocks},
    {"ManyScrolls", kBody, "\x1B[20;1H", std::string(400, '#')},
    {"ControlsAmongText", kBody, "\x1B[3;5H",
     "ab\tc\bd\x7F\x1B[1;31mef\x1Bxg\x1B\x1B[2Ch\x0Bi\x01j\x1A" + std::string("\0k", 2)},
    {"TabsToTheEdge", kBody, "\x1B[7;70H", "\t\t\t!"},
    {"FormFeedAndClear", kBody, "text", "more\x0Cnew\x1B[2Jtop\x1B[J\x1B[0J"},
    {"MovesAndSaves", kBody, "",
     "\x1B[10;10Hp\x1B[s\x1B[3A\x1B[4Cq\x1B[B\x1B[D\x1B[Ar\x1B[ur\x1B[H\x1B[f\x1B[Ks"},
    {"DroppedAndSwallowed", kBody, "", "\x1B[6n\x1B[?25h\x1B[;5H\x1B[5;Hz\x1B[12zQ\x1B[3:4m\x1B[m"},
    {"RenditionEdgeCases", kBody, "\x1B[1;44m", "\x1B[;;33ma\x1B[5;0;35mb\x1B[4;7;39;99mc"},
    {"SixteenBitNumbers", kBody, "", "\x1B[65537;3Hn\x1B[70000Co"},
    {"OverlongSequence", kBody, "\x1B[1;33m",
     "\x1B[1" + std::string(300, ';') + "32mA\x1B[" + std::string(252, '0') + "1mB\x1B[" +
         std::string(253, '0') + "1mC"},
    {"OverlongColourChange", kBody, "\x1B[0;34m",
     [] {
         std::string seq = "\x1B[";
         for (int i = 0; i < 140; ++i) seq += i % 2 ? "1;" : "5;";
         return seq + "31mA";
     }()},
    {"EscapeAtTheEnd", kBody, "", "abc\x1B"},
    {"UnfinishedSequenceAtTheEnd", kBody, "", "abc\x1B[1;3"},
    {"NarrowWindowWraps", kNarrow, "\x1B[2;15H", std::string(50, 'w') + "\x1B[1;20Hend"},
    {"NarrowWindowScrolls", kNarrow, "\x1B[8;1H\x1B[0;30;47m",
     std::string(19, 'n') + "\r\n" + std::string(45, 'm') + "\tT"},
    {"NarrowWindowIgnoresMovesOutside", kNarrow, "", "\x1B[9;1Hx\x1B[1;21Hy\x1B[3;1H\bz"},
    {"OneColumnWindow", kOneColumn, "", "abcdefg\tX\x1B[1;1H\x1B[C!"},
};

TEST(LocalAnsiWrite, MatchesByteByByte) {
    for (const WriteCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The reference needs computing only once per case, since each InWrites run starts again
        // from the same state.
        Snapshot want = ByteByByte(c.window, c.setup, c.input);
        // Size 0 is one whole write, 1 makes each write a single byte, and 2, 3 and 7 cut
        // sequences at shifting places, so the parser has to carry on from a half-read sequence.
        for (size_t piece : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{7}}) {
            SCOPED_TRACE("writes of " + std::to_string(piece));
            ExpectSame(want, InWrites(c.window, c.setup, c.input, piece));
        }
    }
}

// Text built from the bytes the interpreter treats specially, in random order and lengths.
std::string RandomText(std::mt19937& random) {
    static const char* const kPieces[] = {
        "a", "Z", "\xDB", "\xFE", "\r", "\n", "\r\n", "\b", "\x7F", "\t", "\x0C", "\x07",
        // Control bytes that print as glyphs, inside and at the ends of runs.
        "\x01", "\x1C",
        // SO and Ctrl-Z in octal, which cannot run on into the letters after them.
        "abc\016defgh\032ijklmnop", "\x1B", "[", ";", "0", "1", "2", "3", "m", "H", "J", "K", "s",
        "u", "A", "C", "\x1B[", "\x1B[0;1;33;44m", "\x1B[2J", "\x1B[23;80H", "",
        "        long run of text that wraps over the edge of the window......"};
    constexpr size_t kPieceCount = sizeof kPieces / sizeof kPieces[0];
    std::string input;
    size_t pieces = random() % 120;
    for (size_t i = 0; i < pieces; ++i) {
        size_t which = random() % kPieceCount;
        // The empty piece stands for a NUL byte.
        input += std::strlen(kPieces[which]) ? std::string(kPieces[which]) : std::string(1, '\0');
    }
    return input;
}

TEST(LocalAnsiWrite, MatchesByteByByteOnRandomText) {
    const Window windows[] = {kBody, kNarrow, kOneColumn};
    std::mt19937 random(4);
    for (int round = 0; round < 300; ++round) {
        std::string input = RandomText(random);
        const Window& w = windows[round % 3];
        SCOPED_TRACE("round " + std::to_string(round));
        Snapshot want = ByteByByte(w, "", input);
        ExpectSame(want, InWrites(w, "", input, 0));
        ExpectSame(want, InWrites(w, "", input, 1 + random() % 9));
        if (HasFailure()) return;
    }
}

// A console that keeps no cells passes over what only moves the cursor: the colour and the
// interpreter's state come out as when every byte is played with cells kept.
TEST(LocalAnsiWrite, WithoutCellsTheColourComesOutTheSame) {
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        std::string input = RandomText(random);
        SCOPED_TRACE("round " + std::to_string(round));
        Snapshot want = ByteByByte(kBody, "\x1B[1;44m", input);
        for (size_t piece : {size_t{0}, size_t{1 + random() % 9}}) {
            Start(kBody, "\x1B[1;44m");
            ConsoleKeepNoCells();
            if (piece == 0) piece = input.size() + 1;
            for (size_t at = 0; at < input.size(); at += piece)
                LocalAnsiWrite(std::string_view(input).substr(at, piece));
            EXPECT_EQ(textAttribute, want.attribute);
            EXPECT_EQ(LocalAnsiSequence(), want.sequence);
        }
        if (HasFailure()) return;
    }
}

// The line end sets grey on black and the remembered colour without playing the sequences
// when the interpreter is between sequences; inside one, they must still be played.
TEST(LocalAnsiWrite, LineEndColoursMatchPlayingTheSequences) {
    callerInfo = CallerInfo{};
    // Colour sequences belong to callers with ANSI graphics, so the flag has to be on for the line
    // end to change colours.
    callerInfo.ansiGraphics = true;
    const std::string texts[] = {"plain",
                                 "a\x1B[0;1;33;44m",
                                 "unfinished\x1B[1;3",
                                 "esc\x1B",
                                 "\x1B[5;36;41m" + std::string(90, 'q'),
                                 ""};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // Row 22, column 70 is close to the bottom: the 90 q's fill 11 cells there and 79 in row
        // 23, so the line end must scroll. Green on black differs from the grey of the line end,
        // so a colour that is not restored shows.
        Start(kBody, "\x1B[22;70H\x1B[0;32;40m");
        std::string wire = text;
        for (unsigned char ch : text) LocalAnsiPutChar(ch);
        // Has to be read after the text and before the grey sequence, because the text may have
        // changed the colour and the grey replaces it. For "unfinished" the open sequence has
        // changed nothing yet, so the green of the setup is remembered.
        uint8_t remembered = textAttribute;
        wire += AnsiColorSequence(0x07);
        for (unsigned char ch : AnsiColorSequence(0x07)) LocalAnsiPutChar(ch);
        wire += "\r\n";
        // CR and LF come while grey on black is in force, so a row scrolled in takes that colour
        // and not the caller's.
        LocalAnsiPutChar('\r');
        LocalAnsiPutChar('\n');
        std::string restore = AnsiColorSequence(remembered);
        wire += restore;
        for (unsigned char ch : restore) LocalAnsiPutChar(ch);
        Snapshot want = Take();

        // The same starting state again, this time for the shortcut that writes text, line end and
        // colours in one call.
        Start(kBody, "\x1B[22;70H\x1B[0;32;40m");
        std::string pending;
        DoorWriteLnPending(text, pending);
        ExpectSame(want, Take());
    }
}

}  // namespace
