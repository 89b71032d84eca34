#pragma once
// Puts a saved picture of the local screen back on both screens after something else (a chat,
// the sysop's shell) has used them.
#include <cstdint>

// A whole local screen as SaveScreenRect gives it: 25 rows of 80 cells, character then attribute.
constexpr int kScreenImageBytes = 80 * 25 * 2;

// In the colour foreground/background: clears both screens, sends the door window's cells from
// image (rows 1-22 whole, row 23 up to column 78, so the caller's terminal never scrolls), with a
// colour sequence wherever the attribute changes when the caller has ANSI, then leaves the
// cursor at column, row of the door window in that colour.
void DoorRepaintWindow(const uint8_t* image, int foreground, int background, int column, int row);
