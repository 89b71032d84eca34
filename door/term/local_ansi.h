#pragma once
// Plays the caller's byte stream on the local console: prints glyphs and acts on the ANSI
// sequences the door and prepared screens use (colour, cursor moves, save/restore, clears).
#include <cstdint>
#include <string>
#include <string_view>

// The parser's state between writes, for the output path and tests: the sequence gathered so
// far (its length is the state: 0 none, 1 ESC, 2 ESC [, 3+) and the position saved by ESC [ s.
const std::string& LocalAnsiSequence();
int16_t LocalAnsiSavedRow();
int16_t LocalAnsiSavedColumn();

void LocalAnsiPutChar(uint8_t ch);
// LocalAnsiPutChar of every byte of text, first to last, with runs of glyphs and whole
// sequences taken at once.
void LocalAnsiWrite(std::string_view text);
// n := the leading decimal digits of text (0 when none, 16-bit arithmetic); returns the rest.
std::string TakeNumber(const std::string& text, int& n);
bool IsDigitChar(uint8_t ch);
// Back to the start state with nothing gathered and the saved position at 1, 1.
void LocalAnsiReset();
