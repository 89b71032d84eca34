#pragma once
// The caller's line in UTF-8 (TAVRIN_CHARSET=utf-8): the door itself keeps speaking code page
// 437, and this layer on the line turns each byte it sends into the glyph's UTF-8 form and the
// caller's UTF-8 typing back into code page 437. ANSI sequences pass byte for byte; the door
// writes them in 7-bit ASCII.
#include <cstddef>
#include <cstdint>
#include <string>

// True when TAVRIN_CHARSET asks for UTF-8 ("utf-8" or "utf8", any letter case).
bool CharsetUtf8Asked();
bool CharsetIsUtf8Name(const std::string& value);
// True when TAVRIN_CHARSET is "auto" (any letter case): the door asks the caller's terminal.
bool CharsetAutoAsked();

// Appends the UTF-8 form of one code page 437 byte the door sends. Controls a terminal acts on
// (form feed included) and ASCII pass as they are, so escape sequences, which the door writes in
// 7-bit ASCII, reach the terminal byte for byte; every other byte becomes its glyph.
void CharsetEncodeByte(uint8_t b, std::string& out);
// The same for a run of bytes.
void CharsetEncode(const uint8_t* bytes, size_t count, std::string& out);
// How many bytes CharsetEncodeByte appends for b.
size_t CharsetEncodedLength(uint8_t b);
// The same for every byte at once, indexed by the byte.
const uint8_t* CharsetEncodedLengths();

struct CharsetInState {
    uint32_t code = 0;
    uint8_t need = 0;    // continuation bytes still to come
    uint8_t length = 0;  // length of the sequence under way
};

// Takes one byte of the caller's UTF-8 and appends the code page 437 byte of the glyph when the
// character is complete. A character with no such byte is dropped; so is a broken sequence, and
// the byte that broke it is read afresh, so nothing after it is lost.
void CharsetDecodeByte(CharsetInState& state, uint8_t b, std::string& out);

// The code page 437 byte of a code point the caller may type, or -1. Control positions are not
// given (their glyphs would reach the door as keys), so ASCII maps to itself only below 0x80.
int CharsetCp437For(char32_t code);
