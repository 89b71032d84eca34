#pragma once
// Puts a saved picture of the local screen back on both screens after something else (a chat,
// the sysop's shell) has used them.
#include "door/term/console.h"

// In the colour foreground/background: clears both screens and brings back the door window's
// cells from saved (rows 1-22 whole, row 23 up to column 78, so the caller's terminal never
// scrolls). The local screen takes the cells as they were (in the colour in effect for a caller
// without ANSI); the caller's terminal gets their characters, with a colour sequence wherever
// the attribute changes when the caller has ANSI. Leaves the cursor at column, row of the door
// window in that colour.
void DoorRepaintWindow(const ConsoleScreen& saved, int foreground, int background, int column,
                       int row);
