#pragma once
// Living beside other programs: the multitasker kind and the time-slice release.

// The kind DetectMultitasker found at start-up; 0: none.
extern int multitaskerKind;
// Back to no multitasker found.
void HostServicesReset();

int DetectMultitasker();
// Gives the processor away until input may be waiting or up to the next whole-second mark.
void ReleaseTimeSlice();
// How long a release may sleep at that hundredth of a second: up to the next whole second of
// the time of day, when the waiting loop's limits next move, and at least 1 ms.
int ReleaseWaitMs(int hundredths);
