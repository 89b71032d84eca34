#include "door/term/local_ansi.h"

#include <gtest/gtest.h>

#include "door/term/console.h"
#include "platform/console_backend.h"

namespace {

void Feed(const std::string& bytes) {
    // Going through unsigned char keeps bytes such as 0xFE at 0 to 255, and walking a std::string
    // lets an embedded NUL through.
    for (unsigned char ch : bytes) LocalAnsiPutChar(ch);
}

struct LocalAnsiTest : ::testing::Test {
    void SetUp() override {
        ConsoleUseBackend(ConsoleHeadlessBackend());
        // The window stops at row 23, which leaves rows 24 and 25 of the screen outside the
        // interpreter's reach.
        ConsoleWindow(1, 1, 80, 23);
        LocalAnsiReset();
    }
    // A test may end in the middle of a sequence, and the leftover bytes would swallow the start
    // of the next test's text.
    void TearDown() override { LocalAnsiReset(); }
};

std::string WindowText(int column, int row, size_t length) {
    // Columns count from 1 and string positions from 0.
    return ConsoleRowText(row).substr(static_cast<size_t>(column - 1), length);
}

struct AnsiCase {
    const char* name;
    std::string setup;  // played first; its effects are the starting point
    std::string input;
    int column;  // cursor afterwards
    int row;
    // PC text attribute: foreground in the low three bits, bright 0x08, background in bits 4 to 6,
    // blink 0x80. ANSI numbers red 1 and blue 4 while the PC has them the other way round, so
    // 1;33;44 becomes 0x08 + 6 + 0x10 = 0x1E.
    uint8_t attribute;
    int textColumn;  // where text is expected (0: no check)
    int textRow;
    std::string text;  // cells expected there
};

// Tab stops lie at columns 1, 9, 17 and so on: a tab from column 5 reaches 9, and one from 73
// would reach 81 and so wraps to the next row. A move or position that would leave the window is
// ignored as a whole, not clamped, which is why five steps right from column 78 stay at 78. An
// empty parameter inside a rendition counts as 0, so "1;;33" loses its bright bit and gives 0x06.
const AnsiCase kCases[] = {
    {"FullColourSequence", "", "\x1B[0;1;33;44m", 1, 1, 0x1E, 0, 0, ""},
    {"BlinkRedOnGrey", "", "\x1B[5;31;47m", 1, 1, 0xF4, 0, 0, ""},
    {"ColourKeepsBrightAndBackground", "\x1B[1;44m", "\x1B[32m", 1, 1, 0x1A, 0, 0, ""},
    {"BackgroundKeepsBlink", "\x1B[5;37m", "\x1B[41m", 1, 1, 0xC7, 0, 0, ""},
    {"EmptyParameterIsReset", "", "\x1B[1;;33m", 1, 1, 0x06, 0, 0, ""},
    {"UnknownRenditionIgnored", "\x1B[1;36m", "\x1B[4;7;39m", 1, 1, 0x0B, 0, 0, ""},
    {"RenditionWithoutParameterDropped", "\x1B[1;33;44m", "\x1B[mX", 2, 1, 0x1E, 1, 1, "X "},
    {"ClearScreen", "hello\r\nworld", "\x1B[2J", 1, 1, 0x07, 1, 1, "     "},
    {"EraseDisplayOtherThan2", "hello", "\x1B[J\x1B[0J\x1B[1J", 6, 1, 0x07, 1, 1, "hello"},
    {"RowOnly", "\x1B[3;9H", "\x1B[5H", 1, 5, 0x07, 0, 0, ""},
    {"RowAndColumn", "", "\x1B[10;20H", 20, 10, 0x07, 0, 0, ""},
    {"RowAndColumnWithF", "", "\x1B[4;7f", 7, 4, 0x07, 0, 0, ""},
    {"ExtraPositionParametersIgnored", "", "\x1B[2;3;4H", 3, 2, 0x07, 0, 0, ""},
    {"SemicolonWithoutColumnDropped", "\x1B[3;3H", "\x1B[5;H", 3, 3, 0x07, 0, 0, ""},
    // A ";" straight after ESC [ ends the sequence; what follows is ordinary text.
    {"LeadingSemicolonDropped", "\x1B[3;3H", "\x1B[;5H", 5, 3, 0x07, 3, 3, "5H"},
    {"PositionOutsideWindowIgnored", "\x1B[3;3H", "\x1B[24;1H\x1B[1;81H", 3, 3, 0x07, 0, 0, ""},
    {"HomeWithoutParameters", "\x1B[9;9H", "\x1B[H", 1, 1, 0x07, 0, 0, ""},
    {"HomeWithF", "\x1B[9;9H", "\x1B[f", 1, 1, 0x07, 0, 0, ""},
    {"UpPastTopStays", "\x1B[2;5H", "\x1B[3A", 5, 2, 0x07, 0, 0, ""},
    {"MovesByCount", "\x1B[10;10H", "\x1B[3A\x1B[2B\x1B[4C\x1B[6D", 8, 9, 0x07, 0, 0, ""},
    {"SingleSteps", "\x1B[10;10H", "\x1B[A\x1B[C\x1B[C\x1B[B\x1B[B\x1B[D", 11, 11, 0x07, 0, 0, ""},
    {"RightPastEdgeStays", "\x1B[1;78H", "\x1B[5C", 78, 1, 0x07, 0, 0, ""},
    {"SaveAndRestore", "\x1B[4;6H\x1B[s", "\x1B[20;70Habc\x1B[u", 6, 4, 0x07, 70, 20, "abc"},
    {"RestoreBeforeAnySave", "\x1B[7;7H", "\x1B[u", 1, 1, 0x07, 0, 0, ""},
    {"EraseToEndOfLine", "abcdef\x1B[1;3H", "\x1B[K", 3, 1, 0x07, 1, 1, "ab    "},
    {"EscapeThenOtherPrintsBoth", "", "\x1Bx", 3, 1, 0x07, 1, 1, "\x1Bx"},
    {"SecondEscapeStartsOver", "", "\x1B\x1B[1mZ", 3, 1, 0x0F, 1, 1, "\x1BZ"},
    {"CursorReportRequestSwallowed", "\x1B[2;2H", "\x1B[6n", 2, 2, 0x07, 1, 2, "  "},
    {"UnknownFinalDropped", "", "\x1B[12zQ", 2, 1, 0x07, 1, 1, "Q"},
    {"UnknownWithoutParameterDropped", "", "\x1B[?Q", 2, 1, 0x07, 1, 1, "Q"},
    {"TabFromColumn5", "abcd", "\t|", 10, 1, 0x07, 1, 1, "abcd    |"},
    {"TabFromColumn8", "abcdefg", "\t|", 10, 1, 0x07, 8, 1, " |"},
    {"TabFromColumn1", "", "\t", 9, 1, 0x07, 0, 0, ""},
    {"TabFromColumn73Wraps", "\x1B[1;73H", "\t", 1, 2, 0x07, 0, 0, ""},
    {"BackspaceErases", "abc", "\b", 3, 1, 0x07, 1, 1, "ab "},
    {"DeleteErases", "abc", "\x7F\x7F", 2, 1, 0x07, 1, 1, "a  "},
    {"BackspaceInColumn1", "\x1B[2;1H", "\b", 1, 2, 0x07, 0, 0, ""},
    {"FormFeedClears", "text\r\nmore", "\x0C", 1, 1, 0x07, 1, 2, "    "},
    {"NulIgnored", "", std::string("a\0b", 3), 3, 1, 0x07, 1, 1, "ab"},
    {"ControlBytesAsGlyphs", "", "\x01\x1A\x1E\xFE", 5, 1, 0x07, 1, 1, "\x01\x1A\x1E\xFE"},
    {"CrLf", "abc", "\r\nd", 2, 2, 0x07, 1, 2, "d"},
    // A run of parameters longer than a sequence can hold is cut, and the parser recovers.
    {"OverlongSequence", "\x1B[1;33m", "\x1B[1" + std::string(300, ';') + "mA", 2, 1, 0x07, 1, 1,
     "A"},
};

TEST_F(LocalAnsiTest, Table) {
    for (const AnsiCase& c : kCases) {
        SCOPED_TRACE(c.name);
        ConsoleUseBackend(ConsoleHeadlessBackend());
        ConsoleWindow(1, 1, 80, 23);
        LocalAnsiReset();
        Feed(c.setup);
        Feed(c.input);
        EXPECT_EQ(ConsoleWhereX(), c.column);
        EXPECT_EQ(ConsoleWhereY(), c.row);
        EXPECT_EQ(textAttribute, c.attribute);
        EXPECT_TRUE(LocalAnsiSequence().empty());
        if (c.textColumn > 0) {
            EXPECT_EQ(WindowText(c.textColumn, c.textRow, c.text.size()), c.text);
        }
    }
}

TEST_F(LocalAnsiTest, SequenceSplitAcrossWritesKeepsItsState) {
    Feed("\x1B");
    EXPECT_EQ(LocalAnsiSequence().size(), 1u);
    Feed("[1");
    EXPECT_EQ(LocalAnsiSequence(), "\x1B[1");
    Feed(";34");
    Feed("mX");
    EXPECT_EQ(textAttribute, 0x09);
    EXPECT_EQ(ConsoleCellAt(1, 1).ch, 'X');
    EXPECT_EQ(ConsoleCellAt(1, 1).attr, 0x09);
}

TEST_F(LocalAnsiTest, TextTakesTheCurrentColourAndClearUsesIt) {
    Feed("\x1B[0;1;37;44mA\x1B[2J");
    EXPECT_EQ(ConsoleCellAt(1, 1).ch, ' ');
    // The clear paints with the colour in force, bright white on blue, and not with the default
    // 0x07.
    EXPECT_EQ(ConsoleCellAt(1, 1).attr, 0x1F);
    EXPECT_EQ(ConsoleCellAt(80, 23).attr, 0x1F);
    // The status rows below the window are not the interpreter's.
    EXPECT_EQ(ConsoleCellAt(1, 24).attr, 0x07);
}

TEST_F(LocalAnsiTest, CoordinatesAreWindowRelative) {
    ConsoleWindow(11, 5, 60, 15);
    Feed("\x1B[2;3HZ");
    // Row 2, column 3 of a window whose corner is column 11, row 5 is screen column 13, row 6.
    EXPECT_EQ(ConsoleCellAt(13, 6).ch, 'Z');
    Feed("\x1B[12;1H");  // row 12 of an 11-row window: ignored
    EXPECT_EQ(ConsoleWhereY(), 2);
}

// Numbers are kept in 16 signed bits: 65535 becomes -1 and 70000 becomes 70000 - 65536 = 4464.
// Without a leading digit the result is 0 and the text comes back whole.
TEST(LocalAnsiTakeNumber, Cases) {
    struct {
        std::string text;
        int n;
        std::string rest;
    } cases[] = {
        {"12;40H", 12, ";40H"}, {"H", 0, "H"},       {"", 0, ""},
        {"007m", 7, "m"},       {"65535x", -1, "x"},  // 16-bit arithmetic wraps
        {"70000", 4464, ""},
    };
    for (const auto& c : cases) {
        // The odd starting value shows that n is also written when there is no digit to read.
        int n = -99;
        std::string rest = TakeNumber(c.text, n);
        EXPECT_EQ(n, c.n) << c.text;
        EXPECT_EQ(rest, c.rest) << c.text;
    }
    for (int ch = 0; ch < 256; ++ch)
        EXPECT_EQ(IsDigitChar(static_cast<uint8_t>(ch)), ch >= '0' && ch <= '9');
}

}  // namespace
