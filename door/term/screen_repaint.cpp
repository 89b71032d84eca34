/*
 * Rebuilds the door window as one stream of glyphs and colour sequences, sent through DoorWrite in
 * bounded pieces; no line break is sent, so each full row relies on the cursor wrapping after
 * column 80.
 */
#include "door/term/screen_repaint.h"

#include <string>

#include "door/runtime/caller_info.h"
#include "door/term/door_output.h"

namespace {

constexpr int kRepaintRows = 23;
constexpr int kLastRowCells = 78;
// Writes go out in pieces no longer than a door string.
constexpr size_t kPieceBytes = 255;

}  // namespace

void DoorRepaintWindow(const uint8_t* image, int foreground, int background, int column, int row) {
    DoorSetColor(foreground, background);
    DoorClearScreen();
    std::string piece;
    // Cells of attribute 0 at the top need no sequence of their own.
    uint8_t lastSent = 0;
    for (int r = 1; r <= kRepaintRows; ++r) {
        int cells = r == kRepaintRows ? kLastRowCells : 80;
        for (int c = 1; c <= cells; ++c) {
            // Two bytes a cell, 160 a row: row 2, column 1 starts at byte 160.
            const uint8_t* cell = image + ((r - 1) * 80 + (c - 1)) * 2;
            std::string text;
            if (callerInfo.ansiGraphics && cell[1] != lastSent) {
                text = AnsiColorSequence(cell[1]);
                lastSent = cell[1];
            }
            text.push_back(static_cast<char>(cell[0]));
            // Tested before appending, so a colour sequence and its glyph always travel in the
            // same piece.
            if (piece.size() + text.size() > kPieceBytes) {
                DoorWrite(piece);
                piece.clear();
            }
            piece += text;
        }
    }
    DoorWrite(piece);
    DoorSetColor(foreground, background);
    DoorWrite(" \b");
    DoorGotoXY(column, row);
}
