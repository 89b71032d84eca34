#pragma once
// The sysop's chat with the caller, started by F10 and left by the sysop's Esc: a split screen
// (sysop above, caller below, each half wrapping words and scrolling by itself) for a caller
// with ANSI, a plain line-by-line exchange otherwise.
#include <cstdint>
#include <string>

// Set while ChatMode runs; F10 does nothing then.
extern bool chatActive;
// Back to no chat under way.
void ChatReset();

void ChatMode();

// The 80th key of a full row (79 characters in line): a space just ends the row. Otherwise the
// unfinished word after the row's last space is erased from the screen and comes back in carry
// with ch after it (line keeps the part before the space); a row without a space is ended and
// carry is ch alone.
void ChatSplitWord(std::string& line, std::string& carry, uint8_t ch);
// Scrolls one half of the split screen: its last four rows become its first four, in the side's
// colour (15 the sysop's half, 11 the caller's), the rest is cleared. The side goes on in the
// fifth row of its half.
void ChatScrollHalf(int sideColour);
// Line mode: writes ch, first moving the unfinished word to a new line when the cursor is at
// the right edge.
void ChatTypeWrapped(uint8_t ch);
