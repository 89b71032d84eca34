#pragma once
// The one fake clock: it stands still unless told, or moves a little on every look at the
// monotonic clock, so that waits written as loops end. It is the clock source while it lives.
#include <cstdint>

#include "platform/clock.h"

struct FakeClock : ClockSource {
    ClockTime now{2026, 1, 4, 0, 10, 0, 0, 0};
    uint64_t ms = 1000000;
    // Each look at the monotonic clock moves it on by this much.
    uint64_t stepPerLookMs = 0;
    FakeClock() { ClockSetSource(this); }
    ~FakeClock() override { ClockSetSource(nullptr); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;
    ClockTime Now() override { return now; }
    uint64_t MonotonicMs() override {
        ms += stepPerLookMs;
        return ms;
    }
    void SetTime(int hour, int minute, int second) {
        now.hour = hour;
        now.minute = minute;
        now.second = second;
    }
};
