#include "door/term/screen_repaint.h"

#include <string>

#include "door/runtime/caller_info.h"
#include "door/term/door_output.h"

namespace {

constexpr int kRepaintRows = 23;
constexpr int kLastRowCells = 78;
// Writes go out in pieces no longer than a door string.
constexpr size_t kPieceBytes = 255;

// The caller's copy of the cells: their characters in pieces, each cell whose attribute differs
// from the last one sent preceded by its colour sequence when the caller has ANSI.
void SendCells(const ConsoleScreen& saved) {
    std::string piece;
    // Cells of attribute 0 at the top need no sequence of their own.
    uint8_t lastSent = 0;
    for (int r = 0; r < kRepaintRows; ++r) {
        int cells = r == kRepaintRows - 1 ? kLastRowCells : kConsoleColumns;
        for (int c = 0; c < cells; ++c) {
            const ConsoleCell& cell = saved.cells[r][c];
            std::string text;
            if (callerInfo.ansiGraphics && cell.attr != lastSent) {
                text = AnsiColorSequence(cell.attr);
                lastSent = cell.attr;
            }
            text.push_back(static_cast<char>(cell.ch));
            if (piece.size() + text.size() > kPieceBytes) {
                ModemWrite(piece);
                piece.clear();
            }
            piece += text;
        }
    }
    ModemWrite(piece);
}

// The local copy, as the caller's terminal shows it: the cells themselves, where writing them
// would have put them, in their own colours from the first that needed a colour sequence (the
// colour in effect before it, and throughout for a caller without ANSI); the cursor after the
// last one.
void ShowCells(const ConsoleScreen& saved) {
    const uint8_t plain = textAttribute;
    bool coloured = false;
    for (int r = 0; r < kRepaintRows; ++r) {
        int cells = r == kRepaintRows - 1 ? kLastRowCells : kConsoleColumns;
        for (int c = 0; c < cells; ++c) {
            const ConsoleCell& cell = saved.cells[r][c];
            ConsoleCell& shown = ConsoleCellAt(console.windowLeft + c, console.windowTop + r);
            shown.ch = cell.ch;
            coloured = coloured || (callerInfo.ansiGraphics && cell.attr != 0);
            shown.attr = coloured ? cell.attr : plain;
        }
    }
    console.dirty = true;
    ConsoleGotoXY(kLastRowCells + 1, kRepaintRows);
}

}  // namespace

void DoorRepaintWindow(const ConsoleScreen& saved, int foreground, int background, int column,
                       int row) {
    DoorSetColor(foreground, background);
    DoorClearScreen();
    ShowCells(saved);
    if (callerInfo.baudRate != 0) SendCells(saved);
    DoorSetColor(foreground, background);
    DoorWrite(" \b");
    DoorGotoXY(column, row);
}
