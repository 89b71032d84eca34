/*
 * Answers time queries through one replaceable source. The tick count and the wait for the next
 * tick both derive from its monotonic milliseconds, so setting the system date does not disturb
 * them.
 */
#include "platform/clock.h"

#include <sys/time.h>
#include <time.h>

namespace {

struct SystemClock : ClockSource {
    ClockTime Now() override {
        timeval tv{};
        gettimeofday(&tv, nullptr);
        time_t seconds = tv.tv_sec;
        tm local{};
        localtime_r(&seconds, &local);
        ClockTime t;
        t.year = local.tm_year + 1900;
        t.month = local.tm_mon + 1;
        t.day = local.tm_mday;
        t.dayOfWeek = local.tm_wday;
        t.hour = local.tm_hour;
        t.minute = local.tm_min;
        t.second = local.tm_sec;
        t.hundredths = static_cast<int>(tv.tv_usec / 10000);
        return t;
    }
    uint64_t MonotonicMs() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<uint64_t>(ts.tv_sec) * 1000u +
               static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    }
};

SystemClock systemClock;
ClockSource* clockSource = &systemClock;

// The PC timer ran at 1193180 / 65536 ticks a second.
constexpr uint64_t kTickNumerator = 1193180;
// The factor 1000 is there because the input is milliseconds: 1000 ms gives 1193180000 / 65536000,
// or 18 whole ticks.
constexpr uint64_t kTickDenominator = 65536ull * 1000ull;

}  // namespace

ClockTime ClockNow() {
    return clockSource->Now();
}

uint64_t ClockMonotonicMs() {
    return clockSource->MonotonicMs();
}

uint16_t ClockBiosTicks() {
    // The cast wraps the count to 0 after 65535, about once an hour, so elapsed ticks must be
    // taken as a 16-bit unsigned difference.
    return static_cast<uint16_t>(ClockMonotonicMs() * kTickNumerator / kTickDenominator);
}

int ClockMsToNextTick() {
    uint64_t now = ClockMonotonicMs();
    uint64_t ticks = now * kTickNumerator / kTickDenominator;
    // First millisecond at which the tick count is ticks + 1.
    uint64_t next = ((ticks + 1) * kTickDenominator + kTickNumerator - 1) / kTickNumerator;
    return next > now ? static_cast<int>(next - now) : 1;
}

int32_t ClockSecondsOfDay(const ClockTime& t) {
    return t.hour * 3600 + t.minute * 60 + t.second;
}

// The source is not owned: it must outlive its use here.
void ClockSetSource(ClockSource* source) {
    clockSource = source ? source : &systemClock;
}
