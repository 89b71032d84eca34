#pragma once
// The local text console: an 80 x 25 model of cells with a window, a cursor and the current
// colour textAttribute. Every Console* operation works on the model; the backend shows it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/console_backend.h"

// Which row of screen.cells holds each screen row. A scroll of a full-width window turns the
// window's entries round instead of moving its cells; the rows are put back in order before
// anyone is shown screen (ConsoleFlush, ConsoleScreenInOrder).
using ConsoleRowMap = std::array<uint8_t, kConsoleRows>;
constexpr ConsoleRowMap kConsoleRowsInOrder = [] {
    ConsoleRowMap rows{};
    for (int row = 0; row < kConsoleRows; ++row) rows[row] = static_cast<uint8_t>(row);
    return rows;
}();

struct ConsoleState {
    ConsoleScreen screen;
    ConsoleRowMap rowAt = kConsoleRowsInOrder;
    int windowLeft = 1, windowTop = 1, windowRight = 80, windowBottom = 25;  // 1-based, inclusive
    bool dirty = true;
    uint64_t lastPresentMs = 0;
    // False once the door has settled on no local screen: nothing will ever show or read the
    // cells or the cursor (ConsoleKeepNoCells).
    bool cellsKept = true;
};

extern ConsoleState console;
extern uint8_t textAttribute;

// Chooses the backend: the terminal when standard input and output are one and are not the
// caller's line, or the device TAVRIN_CONSOLE names; headless otherwise. Returns why a terminal
// could not be set up (the console is then headless), "" otherwise; the program says it once.
std::string ConsoleInit(bool stdioIsLine = false);
// Uses the given backend (tests pass a fake); resets the model.
void ConsoleUseBackend(ConsoleBackend* backend);
ConsoleBackend* ConsoleCurrentBackend();
bool ConsoleHasTerminal();
// Looks at the terminal at once (keys that arrived are kept for ConsoleReadKey) and tells
// whether it is still there: a SIGHUP may be its hang-up rather than the caller's.
bool ConsoleCheckTerminal();
// Restores the terminal; the model stays.
void ConsoleShutdown();
// For a console that stays headless for the rest of the run: nobody has a screen to show the
// cells on or a key to ask for them (chat, the shell escape), so none is written, and the local
// interpreter keeps only the colour (textAttribute) and its own state, passing over what would
// only move the cursor; what the cells and the cursor hold then means nothing. The next
// ConsoleUseBackend keeps cells again.
void ConsoleKeepNoCells();

void ConsoleWindow(int x1, int y1, int x2, int y2);
void ConsoleClear();
void ConsoleClearEol();
void ConsoleGotoXY(int x, int y);
int ConsoleWhereX();
int ConsoleWhereY();
void ConsoleWrite(const std::string& text);
void ConsoleWriteChar(uint8_t ch);
// ConsoleWriteChar of each byte, for bytes that all show as glyphs (no CR, LF, BS or BEL).
void ConsoleWriteGlyphs(const uint8_t* glyphs, size_t count);
void ConsoleWriteLn(const std::string& text);
// Enter ends the line; onKey, when given, sees each key first with the line typed so far.
std::string ConsoleReadLine(void (*onKey)(uint8_t key, const std::string& line) = nullptr);
// Called when ConsoleReadKey must wait but there is no terminal to type on (none from the start,
// or it hung up); it ends the program. Without one the wait lasts until a signal ends it.
void ConsoleSetNoKeyboardHandler(void (*handler)());
bool ConsoleKeyPressed();
// Takes every key that has arrived and not been read (in PC form), so that keys pressed before
// a question cannot become its answer. Never waits.
std::string ConsoleTakeTypeAhead();
uint8_t ConsoleReadKey();
void ConsoleDelay(int ms);
void ConsoleSetForeground(int c);
void ConsoleSetBackground(int c);

// Pushes the model to the backend now (when input is awaited, before a pause).
void ConsoleFlush();
// Pushes the model when the last push is older than the batch interval (during output bursts).
void ConsoleMaybeFlush();
void ConsoleSetCursorVisible(bool visible);

// The model with its rows in screen order, as a backend is shown it.
const ConsoleScreen& ConsoleScreenInOrder();
// The cells of the whole screen (row 1-25, column 1-80).
ConsoleCell& ConsoleCellAt(int column, int row);
// Text of a screen row as code page 437 bytes, for tests and diagnostics.
std::string ConsoleRowText(int row);

// The whole screen's cells as they are, and such a copy put back; the cursor and the window
// stay as they are.
ConsoleScreen ConsoleSaveScreen();
void ConsoleRestoreScreen(const ConsoleScreen& saved);
// Direct copies of a rectangle of the screen's cells, two bytes a cell (character, attribute),
// row by row, as a DOS program would copy video memory.
void SaveScreenRect(int column1, int row1, int column2, int row2, uint8_t* buffer);
void RestoreScreenRect(int column1, int row1, int column2, int row2, const uint8_t* buffer);
// The offset of a cell in a whole-screen image.
int ScreenOffset(int row, int column);
