#pragma once
// Turns what curses reads from the sysop's terminal (wide characters and KEY_* codes, decoded
// through terminfo in keypad mode) into keys as the PC keyboard delivers them: an ordinary key
// as its byte, an extended key as 0 followed by its scan code.
#include <cstdint>
#include <deque>

// An Esc is held until the next read: Esc and a letter arriving together is Alt+letter. A
// sequence that terminfo does not know (the terminal and TERM disagree) is swallowed whole by
// its ECMA-48 syntax, so that it cannot reach the door as typed text.
enum TermKeySequence { kTermNoSequence, kTermCsi, kTermSs3 };

struct TermKeyState {
    bool escPending = false;
    TermKeySequence sequence = kTermNoSequence;
    int sequenceBytes = 0;  // bytes after the introducer
};

// One read. isKeyCode: curses said KEY_CODE_YES and value is a KEY_* code; else value is the
// character typed.
void TermKeyFeed(TermKeyState& state, bool isKeyCode, uint32_t value, std::deque<uint8_t>& keys);
// Nothing more is waiting (curses has already waited its escape delay): a held Esc was a lone Esc.
void TermKeyEndOfInput(TermKeyState& state, std::deque<uint8_t>& keys);

// The PC scan code of a curses key code; 0 when the key has no PC form.
uint8_t TermKeyScanCode(int keyCode);
// The PC scan code of Alt with that character (letters either case, digits); 0 when none.
uint8_t TermAltScanCode(uint32_t ch);
// The code page 437 byte a typed character stands for, or -1 when it has none. Characters below
// 0x80 are themselves; above, only the glyphs of bytes 0x80-0xFF count, so that no typed symbol
// turns into a control key (the note glyph is byte 13, Enter).
int TermTypedCp437(uint32_t ch);
