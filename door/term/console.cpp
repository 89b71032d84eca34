/*
 * Keeps an in-memory text screen of characters and attributes, and draws it through a replaceable
 * backend that also supplies keys. Writes change cells and the cursor and mark the screen dirty; a
 * flush hands the whole screen to the backend, at once when asked for or at most once per batch
 * interval after text writes. Scrolling a full-width window reorders a row index instead of moving
 * cells, so rows are put back in order before the screen is presented or saved. Keys polled from
 * the backend wait in one queue shared by the key functions. Choosing a backend resets the screen,
 * the window and that queue, so it comes before any drawing.
 */
#include "door/term/console.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <deque>

#include "platform/clock.h"
#include "platform/wait.h"

ConsoleState console;
uint8_t textAttribute = 7;

namespace {

// Not null: ConsoleUseBackend turns a null into the headless backend, so the calls through this
// pointer need no check.
ConsoleBackend* backend = ConsoleHeadlessBackend();
std::deque<uint8_t> keyQueue;
// The descriptor last given to the wait layer, kept so that PollBackend can tell when the
// backend's own has changed.
int watchedFd = -1;
void (*noKeyboardHandler)() = nullptr;

// Output bursts reach the terminal at most this often.
constexpr uint64_t kBatchMs = 40;

// Takes zero-based screen coordinates, not window ones, and goes through rowAt, since after a
// scroll a screen row may be stored at another index. Neither coordinate is checked.
ConsoleCell& Cell(int column0, int row0) {
    return console.screen.cells[console.rowAt[row0]][column0];
}

// Copies the rows into screen order and resets the index, so that cells[row] may be read directly.
// With rowAt starting 1, 2, 0, stored row 1 is copied to row 0. The temporary copy is needed
// because source and target rows overlap.
void PutRowsInOrder() {
    if (console.rowAt == kConsoleRowsInOrder) return;
    ConsoleScreen& s = console.screen;
    ConsoleCell ordered[kConsoleRows][kConsoleColumns];
    for (int row = 0; row < kConsoleRows; ++row)
        std::copy_n(s.cells[console.rowAt[row]], kConsoleColumns, ordered[row]);
    std::copy_n(&ordered[0][0], kConsoleRows * kConsoleColumns, &s.cells[0][0]);
    console.rowAt = kConsoleRowsInOrder;
}

// A cell is its character and then its attribute: on a little-endian machine one 16-bit store.
void PutGlyphs(ConsoleCell* cell, const uint8_t* glyphs, size_t count, uint8_t attr) {
    static_assert(sizeof(ConsoleCell) == 2);
    if constexpr (std::endian::native == std::endian::little) {
        const uint16_t high = static_cast<uint16_t>(attr << 8);
        for (size_t i = 0; i < count; ++i) {
            uint16_t packed = static_cast<uint16_t>(glyphs[i] | high);
            // Copying through memcpy avoids an aliased or misaligned 16-bit access. Glyph 0x41
            // with attribute 0x07 packs to 0x0741, which lies in memory as 41 07.
            memcpy(static_cast<void*>(cell + i), &packed, sizeof packed);
        }
    } else {
        for (size_t i = 0; i < count; ++i) cell[i] = ConsoleCell{glyphs[i], attr};
    }
}

void MarkDirty() {
    console.dirty = true;
}

void ScrollWindowUp() {
    MarkDirty();
    // Without kept cells there is nothing to move, but the screen has been marked dirty already.
    if (!console.cellsKept) return;
    const int first = console.windowLeft - 1;
    const int width = console.windowRight - first;
    const int top = console.windowTop - 1;
    const int bottom = console.windowBottom - 1;
    if (width == kConsoleColumns) {
        // Whole rows: the top one becomes the bottom one, and no cell moves.
        std::rotate(console.rowAt.begin() + top, console.rowAt.begin() + top + 1,
                    console.rowAt.begin() + bottom + 1);
    } else {
        // A narrower window must leave the cells beside it alone, so its part of each row is
        // copied. Going from the top down reads each row before it is overwritten.
        for (int row = top; row < bottom; ++row)
            std::copy_n(&Cell(first, row + 1), width, &Cell(first, row));
    }
    // After a rotation the bottom row still holds the old top row's text, and after a copy its
    // own, so both cases need this blanking. The blanks take the current attribute.
    std::fill_n(&Cell(first, bottom), width, ConsoleCell{' ', textAttribute});
}

void LineFeed() {
    // cursorRow counts from 0 and windowBottom from 1: in a window ending at row 24, a cursor at
    // 23 scrolls and stays there. The column is left alone, so a new line needs a carriage return
    // as well.
    if (console.screen.cursorRow + 1 >= console.windowBottom) {
        ScrollWindowUp();
    } else {
        ++console.screen.cursorRow;
    }
    MarkDirty();
}

void WatchBackend() {
    watchedFd = backend->InputFd();
    PlatformWatchFd(kWaitConsole, watchedFd);
}

void PollBackend() {
    backend->PollKeys(keyQueue);
    // A terminal that hung up stops being watched, or every wait would wake at once.
    if (backend->InputFd() != watchedFd) WatchBackend();
}

}  // namespace

void ConsoleUseBackend(ConsoleBackend* newBackend) {
    backend = newBackend ? newBackend : ConsoleHeadlessBackend();
    keyQueue.clear();
    // The window, the cursor and the cellsKept setting go back to their defaults here, so
    // ConsoleWindow and ConsoleKeepNoCells have to be called afterwards. The no-keyboard handler
    // is kept.
    console = ConsoleState{};
    textAttribute = 7;
    WatchBackend();
}

void ConsoleSetNoKeyboardHandler(void (*handler)()) {
    noKeyboardHandler = handler;
}

// A device named in the environment wins; otherwise standard input and output are used, but not
// when they are the caller's line. Returns the reason when a terminal was tried and not obtained,
// and an empty string when one was or none was tried; without a terminal the headless backend
// serves.
std::string ConsoleInit(bool stdioIsLine) {
    const char* device = getenv("TAVRIN_CONSOLE");
    ConsoleBackend* chosen = nullptr;
    std::string why;
    if (device && *device) {
        chosen = ConsoleTerminalBackend(device, why);
    } else if (!stdioIsLine && isatty(0) && isatty(1)) {
        chosen = ConsoleTerminalBackend("", why);
    }
    ConsoleUseBackend(chosen);
    return chosen ? "" : why;
}

ConsoleBackend* ConsoleCurrentBackend() {
    return backend;
}

bool ConsoleHasTerminal() {
    return backend->HasTerminal();
}

bool ConsoleCheckTerminal() {
    if (!backend->HasTerminal()) return false;
    // Polling lets the backend notice a hangup before it is asked again; keys read on the way stay
    // in the queue.
    PollBackend();
    return backend->HasTerminal();
}

void ConsoleShutdown() {
    ConsoleFlush();
    backend->Shutdown();
}

void ConsoleKeepNoCells() {
    console.cellsKept = false;
}

void ConsoleWindow(int x1, int y1, int x2, int y2) {
    // A window outside the screen or with crossed corners is ignored, and the old one stays.
    if (x1 < 1 || y1 < 1 || x2 > kConsoleColumns || y2 > kConsoleRows || x1 > x2 || y1 > y2) return;
    console.windowLeft = x1;
    console.windowTop = y1;
    console.windowRight = x2;
    console.windowBottom = y2;
    console.screen.cursorColumn = x1 - 1;
    console.screen.cursorRow = y1 - 1;
    MarkDirty();
}

void ConsoleClear() {
    for (int row = console.windowTop - 1; console.cellsKept && row < console.windowBottom; ++row)
        for (int col = console.windowLeft - 1; col < console.windowRight; ++col)
            Cell(col, row) = ConsoleCell{' ', textAttribute};
    console.screen.cursorColumn = console.windowLeft - 1;
    console.screen.cursorRow = console.windowTop - 1;
    MarkDirty();
}

void ConsoleClearEol() {
    for (int col = console.screen.cursorColumn; console.cellsKept && col < console.windowRight;
         ++col)
        Cell(col, console.screen.cursorRow) = ConsoleCell{' ', textAttribute};
    MarkDirty();
}

void ConsoleGotoXY(int x, int y) {
    int width = console.windowRight - console.windowLeft + 1;
    int height = console.windowBottom - console.windowTop + 1;
    // Coordinates are relative to the window, and a position outside it leaves the cursor where it
    // was. With windowLeft 5, x 3 gives zero-based column 6, which ConsoleWhereX turns back into
    // 3.
    if (x < 1 || y < 1 || x > width || y > height) return;
    console.screen.cursorColumn = console.windowLeft - 1 + x - 1;
    console.screen.cursorRow = console.windowTop - 1 + y - 1;
    MarkDirty();
}

int ConsoleWhereX() {
    return console.screen.cursorColumn - console.windowLeft + 2;
}

int ConsoleWhereY() {
    return console.screen.cursorRow - console.windowTop + 2;
}

void ConsoleWriteChar(uint8_t ch) {
    ConsoleScreen& s = console.screen;
    switch (ch) {
        case '\r':
            s.cursorColumn = console.windowLeft - 1;
            break;
        case '\n':
            LineFeed();
            break;
        case '\b':
            // Only moves the cursor, stopping at the window's left edge; erasing takes the
            // sequence backspace, space, backspace.
            if (s.cursorColumn > console.windowLeft - 1) --s.cursorColumn;
            break;
        case 7:
            // Shows the text written before the bell ahead of the sound.
            ConsoleFlush();
            backend->Beep();
            break;
        default:
            if (console.cellsKept)
                Cell(s.cursorColumn, s.cursorRow) = ConsoleCell{ch, textAttribute};
            // The wrap comes as soon as the last column is filled, so a full row followed by CR LF
            // leaves an empty row below it.
            if (++s.cursorColumn >= console.windowRight) {
                s.cursorColumn = console.windowLeft - 1;
                LineFeed();
            }
            break;
    }
    MarkDirty();
}

// Draws control bytes as glyphs instead of acting on them, and does not flush.
void ConsoleWriteGlyphs(const uint8_t* glyphs, size_t count) {
    ConsoleScreen& s = console.screen;
    const uint8_t attr = textAttribute;
    while (count > 0) {
        // As much as fits before the right edge goes in at once; the edge wraps as a single
        // write there would.
        int room = console.windowRight - s.cursorColumn;
        // With the cursor at zero-based column 78 of an 80-column window, five glyphs go in as
        // two, a wrap, then three. The fallback of 1 keeps the loop advancing if the cursor is
        // already past the edge.
        size_t run = room > 0 ? std::min(count, static_cast<size_t>(room)) : 1;
        if (console.cellsKept) PutGlyphs(&Cell(s.cursorColumn, s.cursorRow), glyphs, run, attr);
        glyphs += run;
        count -= run;
        s.cursorColumn += static_cast<int>(run);
        if (s.cursorColumn >= console.windowRight) {
            s.cursorColumn = console.windowLeft - 1;
            LineFeed();
        }
    }
    MarkDirty();
}

void ConsoleWrite(const std::string& text) {
    for (unsigned char ch : text) ConsoleWriteChar(ch);
    ConsoleMaybeFlush();
}

void ConsoleWriteLn(const std::string& text) {
    ConsoleWrite(text + "\r\n");
}

bool ConsoleKeyPressed() {
    // Signals are acted on in the wait; a stream of keys must not put them off.
    if (PlatformSignalPending()) PlatformWait(0);
    if (keyQueue.empty()) PollBackend();
    return !keyQueue.empty();
}

std::string ConsoleTakeTypeAhead() {
    PollBackend();
    std::string keys(keyQueue.begin(), keyQueue.end());
    keyQueue.clear();
    return keys;
}

uint8_t ConsoleReadKey() {
    while (!ConsoleKeyPressed()) {
        // The handler may return, in which case the loop goes on to wait and calls it again on the
        // next round.
        if (!backend->HasTerminal() && noKeyboardHandler) noKeyboardHandler();
        // Output held back by the batching must be shown before the wait for a key.
        ConsoleFlush();
        PlatformWait(-1);
    }
    uint8_t key = keyQueue.front();
    keyQueue.pop_front();
    return key;
}

std::string ConsoleReadLine(void (*onKey)(uint8_t key, const std::string& line)) {
    std::string line;
    for (;;) {
        uint8_t key = ConsoleReadKey();
        if (key == 0) {
            ConsoleReadKey();  // the scan code of an extended key: no editing meaning here
            continue;
        }
        // The callback sees the line as it was before this key takes effect; at Enter that is the
        // finished line.
        if (onKey) onKey(key, line);
        if (key == '\r' || key == '\n') break;
        // Has to come before the printable test, which 0x7F would also pass.
        if (key == 8 || key == 0x7F) {
            if (!line.empty()) {
                line.pop_back();
                ConsoleWrite("\b \b");
            }
        } else if (key == 27) {
            while (!line.empty()) {
                line.pop_back();
                ConsoleWrite("\b \b");
            }
        } else if (key >= 0x20 && line.size() < 126) {
            line.push_back(static_cast<char>(key));
            ConsoleWriteChar(key);
        }
        ConsoleFlush();
    }
    ConsoleWrite("\r\n");
    return line;
}

void ConsoleDelay(int ms) {
    ConsoleFlush();
    PlatformSleepMs(ms);
}

void ConsoleSetForeground(int c) {
    // Keeps the upper four bits: 0x1F with colour 2 becomes 0x12.
    textAttribute = static_cast<uint8_t>((textAttribute & 0xF0) | (c & 0x0F));
}

void ConsoleSetBackground(int c) {
    // Keeps the foreground and the top bit; the colour is cut to three bits, so 9 acts as 1.
    textAttribute = static_cast<uint8_t>((textAttribute & 0x8F) | ((c & 7) << 4));
}

void ConsoleFlush() {
    if (!console.dirty) return;
    console.dirty = false;
    console.lastPresentMs = ClockMonotonicMs();
    backend->Present(ConsoleScreenInOrder());
}

void ConsoleMaybeFlush() {
    // Text written within 40 ms of the last present stays pending, and no timer is set for it
    // here: a later write or an explicit ConsoleFlush shows it.
    if (console.dirty && ClockMonotonicMs() - console.lastPresentMs >= kBatchMs) ConsoleFlush();
}

void ConsoleSetCursorVisible(bool visible) {
    if (console.screen.cursorVisible == visible) return;
    console.screen.cursorVisible = visible;
    MarkDirty();
}

// Returns the live screen, not a copy; the rows are in order only until the next full-width
// scroll.
const ConsoleScreen& ConsoleScreenInOrder() {
    PutRowsInOrder();
    return console.screen;
}

// Takes one-based screen coordinates, whatever the window, and does not check them. Writing
// through the reference does not mark the screen dirty, so the writer has to.
ConsoleCell& ConsoleCellAt(int column, int row) {
    return Cell(column - 1, row - 1);
}

std::string ConsoleRowText(int row) {
    std::string text;
    for (int col = 0; col < kConsoleColumns; ++col)
        text.push_back(static_cast<char>(Cell(col, row - 1).ch));
    return text;
}

namespace {

bool InScreen(int column, int row) {
    return column >= 1 && column <= kConsoleColumns && row >= 1 && row <= kConsoleRows;
}

}  // namespace

ConsoleScreen ConsoleSaveScreen() {
    return ConsoleScreenInOrder();
}

void ConsoleRestoreScreen(const ConsoleScreen& saved) {
    // Expects rows in screen order, as ConsoleSaveScreen delivers them. Only cells are restored;
    // cursor, window and current attribute remain the caller's business.
    for (int row = 0; row < kConsoleRows; ++row)
        for (int col = 0; col < kConsoleColumns; ++col) Cell(col, row) = saved.cells[row][col];
    MarkDirty();
}

int ScreenOffset(int row, int column) {
    // Two bytes a cell and 160 a row, from one-based coordinates: row 2, column 3 gives 164.
    return (row - 1) * 160 + (column - 1) * 2;
}

// Cells off the screen are not touched; their places in buffer are kept, as blanks on a save.
void SaveScreenRect(int column1, int row1, int column2, int row2, uint8_t* buffer) {
    // Fills the buffer row by row, character before attribute, so it needs two bytes a cell: 60
    // for a rectangle of 10 by 3.
    for (int row = row1; row <= row2; ++row) {
        for (int column = column1; column <= column2; ++column) {
            ConsoleCell cell;
            if (InScreen(column, row)) cell = ConsoleCellAt(column, row);
            *buffer++ = cell.ch;
            *buffer++ = cell.attr;
        }
    }
}

// Reads the layout SaveScreenRect writes, so the rectangle must have the same width and height as
// the saved one, though it may lie elsewhere.
void RestoreScreenRect(int column1, int row1, int column2, int row2, const uint8_t* buffer) {
    for (int row = row1; row <= row2; ++row) {
        for (int column = column1; column <= column2; ++column) {
            if (InScreen(column, row)) {
                ConsoleCell& cell = ConsoleCellAt(column, row);
                cell.ch = buffer[0];
                cell.attr = buffer[1];
            }
            buffer += 2;
        }
    }
    console.dirty = true;
}
