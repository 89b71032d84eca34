/*
 * Checks the conversion between the door's code page 437 bytes and a UTF-8 caller, out by encoding
 * and in by decoding. Encode and EncodeRun take the same table through the single-byte and the run
 * call, so both must agree. Decode keeps its place in a CharsetInState owned by the test, which
 * lets a sequence be cut between two calls. The names that switch UTF-8 on are checked at the end.
 */
#include "door/serial/charset.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/cp437.h"
#include "tests/unit/split_at.h"

namespace {

using namespace std::string_literals;

std::string Encode(const std::string& in) {
    std::string out;
    for (char c : in) CharsetEncodeByte(static_cast<uint8_t>(c), out);
    return out;
}

std::string EncodeRun(const std::string& in) {
    // The x already in the output shows that the run is appended; a call that overwrote it would
    // lose the first character in the substr below.
    std::string out = "x";
    CharsetEncode(reinterpret_cast<const uint8_t*>(in.data()), in.size(), out);
    return out.substr(1);
}

std::string Decode(const std::string& in, CharsetInState& s) {
    std::string out;
    for (char c : in) CharsetDecodeByte(s, static_cast<uint8_t>(c), out);
    return out;
}

struct Case {
    const char* what;
    std::string in;
    std::string out;
};

// A high byte becomes its glyph even inside an unfinished escape sequence: ESC [ 1 DB gives ESC [
// 1 and U+2588. The bytes of the sequences themselves pass unchanged.
const Case kEncodeCases[] = {
    {"ASCII text", "Hello, world!", "Hello, world!"},
    {"box drawing", "\xC9\xCD\xBB", "\u2554\u2550\u2557"},
    {"the square and shading", "\xFE\xB0\xB1\xB2\xDB", "\u25A0\u2591\u2592\u2593\u2588"},
    {"accented letters", "\x82\x8E\x99", "\u00E9\u00C4\u00D6"},
    {"line controls stay controls",
     "a\r\n\t\b\a"
     "b",
     "a\r\n\t\b\a"
     "b"},
    {"a form feed stays a form feed",
     "a\x0C"
     "b",
     "a\x0C"
     "b"},
    {"glyphs of the control range", "\x01\x03\x10\x1E\x7F", "\u263A\u2665\u25BA\u25B2\u2302"},
    {"NUL stays NUL", "\0"s, "\0"s},
    {"0xFF is the no-break space", "\xFF", "\u00A0"},
    {"colour sequence untouched", "\x1b[0;1;33;44mX\xDB", "\x1b[0;1;33;44mX\u2588"},
    {"cursor position untouched", "\x1b[5;12H\xC4", "\x1b[5;12H\u2500"},
    {"clear screen untouched",
     "\x1b[2J"
     "a",
     "\x1b[2J"
     "a"},
    {"clear to end of screen does not", "\x1b[J\x1b[0J\x1b[12J", "\x1b[J\x1b[0J\x1b[12J"},
    {"status query", "\x1b[6n", "\x1b[6n"},
    {"two-byte escape",
     "\x1b"
     "c\xB3",
     "\x1b"
     "c\u2502"},
    {"charset designation", "\x1b(B\xB3", "\x1b(B\u2502"},
    {"after an intermediate byte [ is a final byte", "\x1b [2J", "\x1b [2J"},
    {"a high byte breaks a sequence off", "\x1b[1\xDB", "\x1b[1\u2588"},
    {"ESC ESC", "\x1b\x1b[2J", "\x1b\x1b[2J"},
    {"ESC then a glyph", "\x1b\xC4", "\x1b\u2500"},
};

TEST(Charset, EncodeTableByteByByteAndAsARun) {
    for (const Case& c : kEncodeCases) {
        EXPECT_EQ(Encode(c.in), c.out) << c.what;
        EXPECT_EQ(EncodeRun(c.in), c.out) << c.what;
    }
}

TEST(Charset, EveryGlyphOutsideTheControlsComesBack) {
    // What the door sends is what a UTF-8 caller would type back for the same glyph.
    for (int b = 0x20; b < 0x100; ++b) {
        // 0x7F is sent as U+2302, which the decoder drops as a control glyph, so it has no way
        // back.
        if (b == 0x7F) continue;
        CharsetInState in;
        std::string byte(1, static_cast<char>(b));
        std::string utf8 = Encode(byte);
        EXPECT_EQ(utf8, Cp437Utf8(static_cast<uint8_t>(b))) << b;
        EXPECT_EQ(Decode(utf8, in), byte) << b;
    }
}

// What has no key is dropped without a substitute. The overlong C0 8D spells 0x0D, so letting it
// through would press Enter. In E2 C3 A9 the second lead byte gives up the first sequence and
// starts its own, which leaves é, 0x82.
const Case kDecodeCases[] = {
    {"ASCII and keys", "ab\r\x1b[A\x08", "ab\r\x1b[A\x08"},
    {"accented letters", "\u00E9\u00C4\u00DF", "\x82\x8E\xE1"},
    {"box drawing and blocks", "\u2554\u2588\u25A0", "\xC9\xDB\xFE"},
    {"no-break space is 0xFF", "\u00A0", "\xFF"},
    {"look-alike code points", "\u03B2\u03BC\u2126", "\xE1\xE6\xEA"},
    {"no such glyph: dropped", "a\u20ACb\U0001F600c", "abc"},
    {"a control glyph is not a key", "\u263A\u266A\u2302", ""},
    {"a stray continuation byte",
     "a\x80\xBF"
     "b",
     "ab"},
    {"a lead byte without its continuation",
     "\xC3"
     "a\xE2\x94"
     "b",
     "ab"},
    {"a lead byte cut by another", "\xE2\xC3\xA9", "\x82"},
    {"overlong forms", "\xC0\x8D\xC1\x9B\xE0\x80\x8D\xF0\x80\x80\x8Dz", "z"},
    {"surrogates",
     "\xED\xA0\x80"
     "q",
     "q"},
    {"bytes that are never UTF-8",
     "\xFE\xFF\xF8"
     "ok",
     "ok"},
    {"beyond Unicode",
     "\xF4\x90\x80\x80"
     "x",
     "x"},
    {"raw code page 437 from a confused client", "\x82t\xE9", "t"},
};

TEST(Charset, DecodeTableSplitAtEveryPosition) {
    for (const Case& c : kDecodeCases) {
        CharsetInState s;
        EXPECT_EQ(Decode(c.in, s), c.out) << c.what;
        // Cuts from 1 to size minus 1 leave bytes on both sides; C3 A9 cut after C3 must still
        // give 0x82.
        for (size_t cut = 1; cut < c.in.size(); ++cut)
            EXPECT_EQ(SplitAt<CharsetInState>(c.in, cut, Decode), c.out)
                << c.what << ", cut " << cut;
    }
}

TEST(Charset, IncompleteSequenceWaitsForTheNextRead) {
    CharsetInState s;
    EXPECT_EQ(Decode("x\xE2\x95", s), "x");
    // E2 opens a sequence of three bytes, so after E2 95 one is still to come; 90 completes
    // U+2550, which is 0xCD.
    EXPECT_EQ(s.need, 1);
    EXPECT_EQ(Decode("\x90", s), "\xCD");
}

TEST(Charset, NamesThatAskForUtf8) {
    const std::pair<const char*, bool> cases[] = {
        {"utf-8", true}, {"UTF-8", true},  {"utf8", true},    {"Utf8", true},
        {"", false},     {"cp437", false}, {"utf-16", false}, {"utf-8 ", false},
    };
    // Case does not matter and the hyphen may be missing, but the whole name has to match: a
    // trailing blank is enough to fail.
    for (const auto& [name, utf8] : cases) EXPECT_EQ(CharsetIsUtf8Name(name), utf8) << name;
    setenv("TAVRIN_CHARSET", "UTF8", 1);
    EXPECT_TRUE(CharsetUtf8Asked());
    unsetenv("TAVRIN_CHARSET");
    // With the variable unset, UTF-8 counts as not asked for.
    EXPECT_FALSE(CharsetUtf8Asked());
}

}  // namespace
