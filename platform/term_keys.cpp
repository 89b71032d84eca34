/*
 * Each read passes through TermKeyFeed in a fixed order: an open sequence gets it first, then a
 * held Esc, then the key code table or the character rules. TermKeyState carries the held Esc and
 * the open sequence between calls, so a sequence may arrive in several pieces. TermKeyEndOfInput
 * has to follow the last waiting read, or a lone Esc stays held until another key comes.
 */
#include "platform/term_keys.h"

#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "platform/cp437.h"

namespace {

constexpr uint8_t kEsc = 27;

void PushExtended(std::deque<uint8_t>& keys, uint8_t scanCode) {
    keys.push_back(0);
    keys.push_back(scanCode);
}

}  // namespace

uint8_t TermKeyScanCode(int keyCode) {
    // curses numbers the function keys consecutively, so F10 gives 0x3B + 9 = 0x44. F11 and F12 do
    // not continue that run and have their own cases.
    if (keyCode >= KEY_F(1) && keyCode <= KEY_F(10))
        return static_cast<uint8_t>(0x3B + (keyCode - KEY_F(1)));
    switch (keyCode) {
        case KEY_F(11):
            return 0x85;
        case KEY_F(12):
            return 0x86;
        // The keypad corners and the VT220 Find/Select keys sit where the PC has Home, PgUp,
        // End and PgDn.
        case KEY_HOME:
        case KEY_A1:
        case KEY_FIND:
            return 0x47;
        case KEY_UP:
            return 0x48;
        case KEY_PPAGE:
        case KEY_A3:
            return 0x49;
        case KEY_LEFT:
            return 0x4B;
        case KEY_B2:
            return 0x4C;
        case KEY_RIGHT:
            return 0x4D;
        case KEY_END:
        case KEY_C1:
        case KEY_SELECT:
            return 0x4F;
        case KEY_DOWN:
            return 0x50;
        case KEY_NPAGE:
        case KEY_C3:
            return 0x51;
        case KEY_IC:
            return 0x52;
        case KEY_DC:
            return 0x53;
        case KEY_BTAB:
            return 0x0F;
        default:
            return 0;
    }
}

uint8_t TermAltScanCode(uint32_t ch) {
    // Scan codes of the letter keys, in alphabetical order.
    static constexpr uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                             0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                             0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (ch >= 'a' && ch <= 'z') return kLetters[ch - 'a'];
    if (ch >= 'A' && ch <= 'Z') return kLetters[ch - 'A'];
    // Alt+9 gives 0x78 + 8 = 0x80; 0 follows 9 on the keyboard row, hence 0x81.
    if (ch >= '1' && ch <= '9') return static_cast<uint8_t>(0x78 + (ch - '1'));
    if (ch == '0') return 0x81;
    return 0;
}

int TermTypedCp437(uint32_t ch) {
    if (ch < 0x80) return static_cast<int>(ch);
    // If two bytes shared a glyph, the lower one would win.
    for (int b = 0x80; b < 0x100; ++b)
        if (Cp437ToUnicode(static_cast<uint8_t>(b)) == ch) return b;
    return -1;
}

namespace {

// True when the read belongs to an unknown sequence being swallowed.
bool SwallowSequence(TermKeyState& state, bool isKeyCode, uint32_t value) {
    if (state.sequence == kTermNoSequence) return false;
    // In Esc [ 9 9 ~ both digits (0x39) are parameters and ~ (0x7E) is the final byte.
    bool parameter = value >= 0x20 && value <= 0x3F;
    bool final = value >= 0x40 && value <= 0x7E;
    if (!isKeyCode && state.sequence == kTermCsi && parameter) {
        ++state.sequenceBytes;
        return true;
    }
    // Any other read closes the sequence. A final byte vanishes with it; a key code or control
    // character such as Enter returns false and is handled normally.
    state.sequence = kTermNoSequence;
    return !isKeyCode && final;
}

}  // namespace

void TermKeyFeed(TermKeyState& state, bool isKeyCode, uint32_t value, std::deque<uint8_t>& keys) {
    if (SwallowSequence(state, isKeyCode, value)) return;
    if (state.escPending) {
        state.escPending = false;
        // Tested before the Alt codes, since Alt+O looks just like an introducer;
        // TermKeyEndOfInput recovers it when nothing follows.
        if (!isKeyCode && (value == '[' || value == 'O')) {
            state.sequence = value == '[' ? kTermCsi : kTermSs3;
            state.sequenceBytes = 0;
            return;
        }
        uint8_t alt = isKeyCode ? 0 : TermAltScanCode(value);
        if (alt != 0) {
            PushExtended(keys, alt);
            return;
        }
        // Without an Alt form the Esc goes out alone and the current read is still handled below,
        // so Esc Esc emits one and holds the second.
        keys.push_back(kEsc);
    }
    if (isKeyCode) {
        if (value == KEY_BACKSPACE) {
            keys.push_back(8);
        } else if (value == KEY_ENTER) {
            keys.push_back(13);
        } else if (uint8_t scan = TermKeyScanCode(static_cast<int>(value)); scan != 0) {
            PushExtended(keys, scan);
        }
        return;
    }
    if (value == kEsc) {
        state.escPending = true;
    } else if (value == 0) {
        // Ctrl+@: a bare 0 would read as the start of an extended key.
        PushExtended(keys, 0x03);
    } else if (value == 0x7F) {
        keys.push_back(8);  // the terminal's Backspace
    } else if (int b = TermTypedCp437(value); b >= 0) {
        // A character with no byte in the code page is dropped.
        keys.push_back(static_cast<uint8_t>(b));
    }
}

void TermKeyEndOfInput(TermKeyState& state, std::deque<uint8_t>& keys) {
    if (state.escPending) {
        state.escPending = false;
        keys.push_back(kEsc);
    }
    // An introducer with nothing after it was typed: Esc [ or Alt+O.
    if (state.sequence != kTermNoSequence && state.sequenceBytes == 0) {
        if (state.sequence == kTermCsi) {
            keys.push_back(kEsc);
            keys.push_back('[');
        } else {
            PushExtended(keys, TermAltScanCode('O'));
        }
    }
    // A sequence cut off after its parameters is dropped, and cleared so that it cannot swallow
    // the next key typed.
    state.sequence = kTermNoSequence;
}
