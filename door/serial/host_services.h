#pragma once
// Living beside other programs: the multitasker kind and the time-slice release, and direct
// copies of the local screen's cells.
#include <cstdint>

int DetectMultitasker();
// Gives the processor away until input may be waiting or up to the next whole-second mark.
void ReleaseTimeSlice();
// How long a release may sleep at that hundredth of a second: up to the next whole second of
// the time of day, when the waiting loop's limits next move, and at least 1 ms.
int ReleaseWaitMs(int hundredths);
void SaveScreenRect(int column1, int row1, int column2, int row2, uint8_t* buffer);
void RestoreScreenRect(int column1, int row1, int column2, int row2, const uint8_t* buffer);
int ScreenOffset(int row, int column);
