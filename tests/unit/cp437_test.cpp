/*
 * Checks the code page 437 table in its three forms: byte to code point, byte to UTF-8, and whole
 * text with some bytes left out. Landmark glyphs pin the table, further tests check uniqueness and
 * encoding for the byte range, and the system's iconv serves as an independent witness.
 * DecodeOne() turns UTF-8 back into a code point so that the two single-byte forms can be
 * compared.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
#include <string>

namespace {

// Decodes one UTF-8 sequence; returns 0xFFFFFFFF when it is not exactly one well-formed one.
char32_t DecodeOne(const std::string& s) {
    // char may be signed, and bytes from 0x80 up would then compare as negative.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    if (s.size() == 1 && byte(0) < 0x80) return byte(0);
    if (s.size() == 2 && (byte(0) & 0xE0) == 0xC0 && (byte(1) & 0xC0) == 0x80)
        return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    // Three bytes reach U+FFFF. For E2 96 A0 the parts are 0x2000, 0x580 and 0x20, together
    // U+25A0.
    if (s.size() == 3 && (byte(0) & 0xF0) == 0xE0 && (byte(1) & 0xC0) == 0x80 &&
        (byte(2) & 0xC0) == 0x80)
        return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    // Lies beyond Unicode, so it can never equal a glyph.
    return 0xFFFFFFFF;
}

TEST(Cp437Test, GlyphsOfTheControlRangeAndLandmarks) {
    struct Case {
        uint8_t byte;
        char32_t glyph;
    };
    const Case cases[] = {
        {0x00, U' '}, {0x01, U'☺'}, {0x07, U'•'}, {0x0D, U'♪'},      {0x1B, U'←'},
        {0x1E, U'▲'}, {0x1F, U'▼'}, {0x20, U' '}, {0x41, U'A'},      {0x7E, U'~'},
        {0x7F, U'⌂'}, {0x80, U'Ç'}, {0xB3, U'│'}, {0xC9, U'╔'},      {0xDB, U'█'},
        {0xE1, U'ß'}, {0xE6, U'µ'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph);
    }
}

TEST(Cp437Test, EveryByteIsAPrintableGlyphAndOnlyNulSharesOne) {
    std::set<char32_t> seen;
    // Starts at 1 because NUL shares the blank with 0x20, which is checked after the loop.
    for (int b = 1; b < 256; ++b) {
        char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(b));
        SCOPED_TRACE(b);
        EXPECT_GE(cp, 0x20u);
        // The range is DEL and the C1 controls, which a terminal would not draw.
        EXPECT_FALSE(cp >= 0x7F && cp < 0xA0) << "a control character";
        EXPECT_TRUE(seen.insert(cp).second) << "glyph used twice";
    }
    EXPECT_EQ(Cp437ToUnicode(0), Cp437ToUnicode(0x20));
}

TEST(Cp437Test, Utf8FormIsTheGlyphEncoded) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(DecodeOne(Cp437Utf8(static_cast<uint8_t>(b))),
                  Cp437ToUnicode(static_cast<uint8_t>(b)));
    }
}

// The C library's own code page table agrees wherever it maps to a glyph rather than a control.
TEST(Cp437Test, AgreesWithTheSystemConverterOutsideTheControlRange) {
    iconv_t cd = iconv_open("UTF-8", "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP437 converter installed";
    // Below 0x20 and at 0x7F a converter may give control characters where this table has glyphs,
    // so those bytes are not compared.
    for (int b = 0x20; b < 0x100; ++b) {
        if (b == 0x7F) continue;
        char in = static_cast<char>(b);
        char out[8] = {};
        // iconv() moves both pointers and counts down both lengths, so they are set afresh for
        // each byte. Afterwards outPtr marks the end of the result.
        char* inPtr = &in;
        char* outPtr = out;
        size_t inLeft = 1, outLeft = sizeof out;
        ASSERT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1)) << b;
        EXPECT_EQ(std::string(out, outPtr), Cp437Utf8(static_cast<uint8_t>(b))) << b;
    }
    iconv_close(cd);
}

TEST(Cp437Test, TextConversionSkipsTheNamedBytes) {
    struct Case {
        std::string text, skip, utf8;
    };
    // Skipped bytes vanish, while others become glyphs even in the control range: 0x07 is dropped
    // when named and is a bullet otherwise. The text with a NUL needs its length given, or it
    // would end after "a".
    const Case cases[] = {
        {"", "", ""},
        {"Hi", "", "Hi"},
        {"\x07\x07\xFE Bad", "\x07", "\xE2\x96\xA0 Bad"},
        {"\x07\xFE", "", "\xE2\x80\xA2\xE2\x96\xA0"},
        {std::string("a\0b", 3), "", "a b"},
        {"\xC9\xCD\xBB\r\n", "\r\n", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},
    };
    for (const Case& c : cases) EXPECT_EQ(Cp437ToUtf8(c.text, c.skip), c.utf8);
}

}  // namespace
