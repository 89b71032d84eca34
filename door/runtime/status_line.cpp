/*
 * Draws the sysop's two status rows on the local screen and works out the caller's minutes from
 * the time of day. A draw hides the cursor, switches window and colour to rows 24 and 25, writes
 * the caller's data or the key help as statusHelpShown says, then puts cursor and colour back. The
 * minutes are computed afresh from entryTime and callerInfo, so they mean something only once both
 * are set.
 */
#include "door/runtime/status_line.h"

#include <string>

#include "door/runtime/caller_info.h"
#include "door/term/console.h"
#include "platform/clock.h"

ClockTime entryTime;
std::string doorTitle;
bool statusHelpShown = false;

namespace {

// The cursor shape as it was before the first hiding; the terminal only knows shown or hidden.
bool savedCursorKnown = false;
bool savedCursorVisible = true;

// Blanks in front keep the width steady, so a redraw without clearing leaves no old digit behind:
// 99 after 100 is written as " 99". Longer numbers are not cut.
std::string Width3(int value) {
    std::string digits = std::to_string(value);
    return digits.size() < 3 ? std::string(3 - digits.size(), ' ') + digits : digits;
}

struct StatusText {
    int column;
    int row;  // 24 or 25
    std::string text;
};

// Straight into the cells, cut at column 80: a text reaching the last column of row 25 must not
// wrap and scroll the status rows (a four-digit time left or a long name would take row 24 away).
void WriteAt(const StatusText& field) {
    for (size_t i = 0; i < field.text.size(); ++i) {
        int column = field.column + static_cast<int>(i);
        // A long centred text starts left of the screen: a 100-byte title begins at 40 - 50 = -10,
        // and its bytes are skipped up to column 1.
        if (column < 1) continue;
        if (column > 80) break;
        ConsoleCellAt(column, field.row) = {static_cast<uint8_t>(field.text[i]), textAttribute};
    }
    console.dirty = true;
}

void DrawCallerView() {
    const CallerInfo& c = callerInfo;
    int online = MinutesOnline();
    std::string rate = c.baudRate != 0 ? "(" + std::to_string(c.baudRate) + ")" : "(LOCAL)";
    // Title and rate are centred by stepping back half their length: a 10-byte title starts at 40
    // - 5 = 35. Both times use the one online value, so they agree even if a minute turns during
    // the draw.
    const StatusText fields[] = {
        {2, 24, c.userName + " "},
        {40 - static_cast<int>(doorTitle.size() / 2), 24, doorTitle},
        {66, 24, "Time On  : " + Width3(online)},
        {2, 25, "Security Level: " + std::to_string(c.securityLevel)},
        {33, 25, "[HOME] For Help"},
        {55 - static_cast<int>(rate.size() / 2), 25, rate},
        {66, 25, "Time Left :" + Width3(static_cast<int16_t>(c.minutesLeft - online))},
    };
    for (const StatusText& f : fields) WriteAt(f);
}

void DrawHelpView() {
    const StatusText fields[] = {
        {2, 24, "[F6] Take 5 Minutes"}, {30, 24, "[ALT]+[D] Drop To DOS"},
        {65, 24, "[F9] Quit Door"},     {2, 25, "[F7] Give 5 Minutes"},
        {30, 25, "[F10] Chat Mode"},
    };
    for (const StatusText& f : fields) WriteAt(f);
}

// Only the first call reads the screen; a later one could find the cursor already hidden by
// HideCursor and lose its real state.
void ReadCursorShape() {
    if (savedCursorKnown) return;
    savedCursorKnown = true;
    savedCursorVisible = console.screen.cursorVisible;
}

}  // namespace

void HideCursor() {
    ReadCursorShape();
    ConsoleSetCursorVisible(false);
}

void ShowCursor() {
    ReadCursorShape();
    ConsoleSetCursorVisible(savedCursorVisible);
}

void DrawStatusLine(bool clearFirst) {
    HideCursor();
    // Taken before the window changes, and put back only after the last ConsoleWindow call.
    int x = ConsoleWhereX(), y = ConsoleWhereY();
    uint8_t attribute = textAttribute;
    ConsoleWindow(1, 24, 80, 25);
    textAttribute = 0x70;
    if (clearFirst) ConsoleClear();
    if (statusHelpShown) {
        DrawHelpView();
    } else {
        DrawCallerView();
    }
    // Whatever the window was before, it is rows 1 to 23 afterwards.
    ConsoleWindow(1, 1, 80, 23);
    ConsoleGotoXY(x, y);
    textAttribute = attribute;
    ShowCursor();
}

int16_t MinutesOnline() {
    int32_t now = ClockSecondsOfDay(ClockNow());
    int32_t start = ClockSecondsOfDay(entryTime);
    // A clock behind the entry time means midnight has passed: in at 23:50 (85800), now 00:10
    // (600), gives 600 + 86400 - 85800 = 1200 seconds, 20 minutes. A stay of a full day starts
    // again from 0.
    int32_t seconds = now >= start ? now - start : now + 86400 - start;
    return static_cast<int16_t>(seconds / 60);
}

// Goes below zero once the caller overstays: 30 minutes allowed and 32 online give -2.
int16_t MinutesRemaining() {
    return static_cast<int16_t>(callerInfo.minutesLeft - MinutesOnline());
}

void StatusLineReset() {
    entryTime = ClockTime{};
    doorTitle.clear();
    statusHelpShown = false;
    savedCursorKnown = false;
    savedCursorVisible = true;
}
