#pragma once
// The door's clock: the local date and time of day, a monotonic millisecond count and the
// PC's 18.2 Hz tick counter derived from it. Abstract so tests can run on a fake clock.
#include <cstdint>

struct ClockTime {
    int year = 0;
    int month = 0;      // 1-12
    int day = 0;        // 1-31
    int dayOfWeek = 0;  // 0 Sunday .. 6 Saturday
    int hour = 0;
    int minute = 0;
    int second = 0;
    int hundredths = 0;
};

struct ClockSource {
    virtual ~ClockSource() = default;
    virtual ClockTime Now() = 0;
    virtual uint64_t MonotonicMs() = 0;
};

ClockTime ClockNow();
uint64_t ClockMonotonicMs();
// The BIOS tick counter: a 16-bit count at 1193180 / 65536 Hz (about 18.2 per second).
uint16_t ClockBiosTicks();
// Milliseconds until the tick counter next changes (at least 1).
int ClockMsToNextTick();
// Whole seconds since midnight of the local time of day.
int32_t ClockSecondsOfDay(const ClockTime& t);

// nullptr puts the system clock back.
void ClockSetSource(ClockSource* source);
