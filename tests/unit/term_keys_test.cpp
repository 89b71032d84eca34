/*
 * Feeds scripted curses reads to the key decoder and compares the bytes it queues with PC keyboard
 * form: one byte for a plain key, a 0 and then a scan code for an extended one. The table tests go
 * through Decode, which starts each case with a fresh state, so a held Esc cannot leak into the
 * next case. What an Esc means depends on the read after it, so the scripts also mark where input
 * ran out. The last two tests bypass that state and check the Alt codes and the character
 * conversion directly.
 */
#include "platform/term_keys.h"

#include <gtest/gtest.h>

// Has to precede curses.h, which otherwise defines function-like macros such as erase, clear and
// move; these would rewrite the members of the same names in the standard headers included after
// it.
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include <set>
#include <vector>

#include "platform/cp437.h"

namespace {

// One read from curses, or the end of what was waiting.
struct Read {
    // Needed because the two ranges overlap: the number of a key code such as KEY_HOME is also
    // that of an ordinary Unicode character.
    bool isKeyCode;
    uint32_t value;
};
// The value lies above the last Unicode character, 0x10FFFF, so it cannot be mistaken for a typed
// one. Decode compares the value alone and ignores the flag here.
constexpr Read kEnd = {false, 0xFFFFFFFF};
Read Key(int code) {
    return {true, static_cast<uint32_t>(code)};
}
Read Char(uint32_t ch) {
    return {false, ch};
}

// One state serves the whole script, so an Esc can join with a later read unless a kEnd stands
// between them: 27, 'd' gives 0, 0x20, but 27, kEnd, 'd' gives 27, 'd'.
std::vector<uint8_t> Decode(const std::vector<Read>& reads) {
    TermKeyState state;
    std::deque<uint8_t> keys;
    for (const Read& r : reads) {
        if (r.value == kEnd.value) {
            TermKeyEndOfInput(state, keys);
        } else {
            TermKeyFeed(state, r.isKeyCode, r.value, keys);
        }
    }
    // Settles what is still held after the last read; a lone Esc counts as the Esc key only once
    // nothing follows it.
    TermKeyEndOfInput(state, keys);
    return {keys.begin(), keys.end()};
}

struct KeyCase {
    const char* name;
    std::vector<Read> reads;
    // The complete expected output, so an empty list means that the key is dropped.
    std::vector<uint8_t> pc;
};

// F1 to F10 are consecutive, 0x3A plus the number, but F11 and F12 sit apart at 0x85 and 0x86.
// Ctrl-@ takes the extended form because a bare 0 would read as the start of an extended key.
// Characters become code page 437 bytes, so 0xE9 gives 0x82, while the glyphs of control bytes are
// dropped: a pasted note must not act as Enter.
TEST(TermKeysTest, DecodesSingleKeysIntoPcForm) {
    const KeyCase cases[] = {
        {"F1", {Key(KEY_F(1))}, {0, 0x3B}},
        {"F5", {Key(KEY_F(5))}, {0, 0x3F}},
        {"F6", {Key(KEY_F(6))}, {0, 0x40}},
        {"F7", {Key(KEY_F(7))}, {0, 0x41}},
        {"F9", {Key(KEY_F(9))}, {0, 0x43}},
        {"F10", {Key(KEY_F(10))}, {0, 0x44}},
        {"F11", {Key(KEY_F(11))}, {0, 0x85}},
        {"F12", {Key(KEY_F(12))}, {0, 0x86}},
        {"Home", {Key(KEY_HOME)}, {0, 0x47}},
        {"keypad Home", {Key(KEY_A1)}, {0, 0x47}},
        {"Find", {Key(KEY_FIND)}, {0, 0x47}},
        {"Up", {Key(KEY_UP)}, {0, 0x48}},
        {"PgUp", {Key(KEY_PPAGE)}, {0, 0x49}},
        {"Left", {Key(KEY_LEFT)}, {0, 0x4B}},
        {"keypad centre", {Key(KEY_B2)}, {0, 0x4C}},
        {"Right", {Key(KEY_RIGHT)}, {0, 0x4D}},
        {"End", {Key(KEY_END)}, {0, 0x4F}},
        {"Select", {Key(KEY_SELECT)}, {0, 0x4F}},
        {"Down", {Key(KEY_DOWN)}, {0, 0x50}},
        {"PgDn", {Key(KEY_NPAGE)}, {0, 0x51}},
        {"keypad PgDn", {Key(KEY_C3)}, {0, 0x51}},
        {"Ins", {Key(KEY_IC)}, {0, 0x52}},
        {"Del", {Key(KEY_DC)}, {0, 0x53}},
        {"Shift+Tab", {Key(KEY_BTAB)}, {0, 0x0F}},
        {"Backspace key code", {Key(KEY_BACKSPACE)}, {8}},
        {"keypad Enter", {Key(KEY_ENTER)}, {13}},
        {"F13 has no PC form", {Key(KEY_F(13))}, {}},
        {"mouse", {Key(KEY_MOUSE)}, {}},
        {"letter", {Char('y')}, {'y'}},
        {"Enter", {Char('\r')}, {13}},
        {"Ctrl-J", {Char('\n')}, {10}},
        {"DEL as Backspace", {Char(0x7F)}, {8}},
        {"Ctrl-H", {Char(8)}, {8}},
        {"Ctrl-C", {Char(3)}, {3}},
        {"Ctrl-@ is extended", {Char(0)}, {0, 0x03}},
        {"e acute", {Char(0xE9)}, {0x82}},
        {"square", {Char(0x25A0)}, {0xFE}},
        {"box corner", {Char(0x2554)}, {0xC9}},
        {"no-break space", {Char(0xA0)}, {0xFF}},
        {"euro sign has no byte", {Char(0x20AC)}, {}},
        {"note glyph is not Enter", {Char(0x266A)}, {}},
        {"smiley is not Ctrl-A", {Char(0x263A)}, {}},
    };
    for (const KeyCase& c : cases) EXPECT_EQ(Decode(c.reads), c.pc) << c.name;
}

// Letters and digits join with the Esc before them; other characters leave it as a key of its own.
// In Esc Esc d the first Esc is delivered and the second pairs with the d. Both '[' and 'O' can
// also open a terminal sequence, so these are decided only when input ends: '[' comes back as
// typed, 'O' becomes Alt+O.
TEST(TermKeysTest, EscapeFollowedByALetterIsAlt) {
    const KeyCase cases[] = {
        {"Alt+D", {Char(27), Char('d')}, {0, 0x20}},
        {"Alt+Shift+D", {Char(27), Char('D')}, {0, 0x20}},
        {"Alt+A", {Char(27), Char('a')}, {0, 0x1E}},
        {"Alt+Q", {Char(27), Char('q')}, {0, 0x10}},
        {"Alt+L", {Char(27), Char('l')}, {0, 0x26}},
        {"Alt+M", {Char(27), Char('m')}, {0, 0x32}},
        {"Alt+P", {Char(27), Char('p')}, {0, 0x19}},
        {"Alt+X", {Char(27), Char('x')}, {0, 0x2D}},
        {"Alt+Z", {Char(27), Char('z')}, {0, 0x2C}},
        {"Alt+1", {Char(27), Char('1')}, {0, 0x78}},
        {"Alt+0", {Char(27), Char('0')}, {0, 0x81}},
        {"lone Esc", {Char(27)}, {27}},
        {"Esc then later d", {Char(27), kEnd, Char('d')}, {27, 'd'}},
        {"Esc Esc d", {Char(27), Char(27), Char('d')}, {27, 0, 0x20}},
        {"Esc then a key code", {Char(27), Key(KEY_F(6))}, {27, 0, 0x40}},
        {"Esc then punctuation", {Char(27), Char('.')}, {27, '.'}},
        {"Esc then Enter", {Char(27), Char('\r')}, {27, 13}},
        {"Esc then e acute", {Char(27), Char(0xE9)}, {27, 0x82}},
        {"letter then lone Esc", {Char('a'), Char(27)}, {'a', 27}},
        {"typing after Alt", {Char(27), Char('d'), Char('d')}, {0, 0x20, 'd'}},
        {"Esc and bracket typed", {Char(27), Char('[')}, {27, '['}},
        {"Alt+O", {Char(27), Char('O')}, {0, 0x18}},
    };
    for (const KeyCase& c : cases) EXPECT_EQ(Decode(c.reads), c.pc) << c.name;
}

// Sequences of a terminal that does not match TERM: ignored like any unknown extended key.
TEST(TermKeysTest, UnknownEscapeSequencesAreSwallowed) {
    // The cast to unsigned char keeps a byte of 0x80 or above from being sign-extended into a huge
    // character value.
    auto text = [](const char* s) {
        std::vector<Read> reads;
        for (; *s; ++s) reads.push_back(Char(static_cast<unsigned char>(*s)));
        return reads;
    };
    auto then = [](std::vector<Read> a, const std::vector<Read>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // A sequence runs up to its final byte, here '~', 'P' or 'H', and what follows is normal
    // typing. One cut short is discarded without taking the next key along: after "\x1b[12" and
    // the end of input, 'x' is just 'x'.
    const KeyCase cases[] = {
        {"CSI Home", text("\x1b[1~"), {}},
        {"CSI with modifiers", text("\x1b[1;5P"), {}},
        {"SS3 key", text("\x1bOH"), {}},
        {"typing goes on after it", text("\x1b[4~ab"), {'a', 'b'}},
        {"known key after it", then(text("\x1b[200~"), {Key(KEY_F(9))}), {0, 0x43}},
        {"cut short by a key code", then(text("\x1b[1"), {Key(KEY_HOME)}), {0, 0x47}},
        {"cut short by the end of input", then(text("\x1b[12"), {kEnd, Char('x')}), {'x'}},
        {"Esc then sequence", text("\x1b\x1b[5~"), {27}},
    };
    for (const KeyCase& c : cases) EXPECT_EQ(Decode(c.reads), c.pc) << c.name;
}

TEST(TermKeysTest, EveryLetterHasADistinctAltCodeAndOthersHaveNone) {
    std::set<uint8_t> codes;
    for (char ch = 'a'; ch <= 'z'; ++ch) {
        uint8_t code = TermAltScanCode(static_cast<uint32_t>(ch));
        EXPECT_GE(code, 0x10) << ch;
        EXPECT_LE(code, 0x32) << ch;
        EXPECT_EQ(code, TermAltScanCode(static_cast<uint32_t>(ch - 'a' + 'A'))) << ch;
        // insert reports false for a code already in the set, which would mean two letters sharing
        // one Alt code.
        EXPECT_TRUE(codes.insert(code).second) << ch;
    }
    // 0 stands for "no Alt code".
    for (uint32_t ch : {U' ', U'[', U'~', U'é', U'\r'}) EXPECT_EQ(TermAltScanCode(ch), 0) << ch;
}

// A character typed as the glyph of an upper-half byte gives back that byte.
TEST(TermKeysTest, TypedCharactersRoundTripThroughTheUpperHalf) {
    // The counter is an int because a uint8_t would wrap from 0xFF to 0 and never reach 0x100.
    for (int b = 0x80; b < 0x100; ++b) {
        EXPECT_EQ(TermTypedCp437(Cp437ToUnicode(static_cast<uint8_t>(b))), b);
    }
}

}  // namespace
