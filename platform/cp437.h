#pragma once
// Code page 437 as a PC screen shows it: every one of the 256 bytes has a glyph, the control
// range included.
#include <cstdint>
#include <string>

// The Unicode code point of the glyph for byte b.
char32_t Cp437ToUnicode(uint8_t b);
// The UTF-8 form of the glyph for byte b.
const char* Cp437Utf8(uint8_t b);
// A code page 437 byte string as UTF-8 glyphs; bytes in skip (for example BEL) are left out.
std::string Cp437ToUtf8(const std::string& text, const std::string& skip = "");
