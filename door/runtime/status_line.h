#pragma once
// The sysop's status line on rows 24-25 of the local screen, and the door's time accounting.
#include <cstdint>
#include <string>

#include "platform/clock.h"

// When the caller came in; the time online counts from here.
extern ClockTime entryTime;
extern std::string doorTitle;
extern bool statusHelpShown;
// Back to the start: no title, no help rows, the time online from a blank entry time.
void StatusLineReset();

void DrawStatusLine(bool clearFirst);
int16_t MinutesOnline();
int16_t MinutesRemaining();
void HideCursor();
void ShowCursor();
