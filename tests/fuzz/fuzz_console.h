#pragma once
// The local keyboard and the clock as the harnesses play them: keys come from the fuzz input and
// run out, the clock stands still and every delay ends at once.
#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/clock.h"
#include "platform/console_backend.h"

// The exit code a harness's own end carries, so that it is told apart from the door's ends.
constexpr int kFuzzKeysGone = -1;

struct FuzzKeyboard : ConsoleBackend {
    std::deque<uint8_t> keys;
    // When set, a look for keys that finds none ends the run with kFuzzKeysGone; otherwise
    // the console simply sees no key (the harness ends the wait some other way).
    bool endWhenEmpty = true;
    void Present(const ConsoleScreen&) override {}
    void PollKeys(std::deque<uint8_t>& out) override;
    int InputFd() const override { return -1; }
    void Beep() override {}
    void Suspend() override {}
    void Resume() override {}
    void Shutdown() override {}
    // No shell can be started from a run.
    bool HasTerminal() const override { return false; }
};

struct FuzzClock : ClockSource {
    ClockTime now{2026, 1, 4, 0, 12, 0, 0, 0};
    uint64_t ms = 1000000;
    ClockTime Now() override { return now; }
    // Each look moves on a few seconds, so that every delay ends at its next look.
    uint64_t MonotonicMs() override { return ms += 5000; }
};

// Installs the fake clock (once), the keyboard with the given keys and the door window of a
// local caller with 60 minutes left, entering now.
FuzzKeyboard& FuzzStartConsole(const uint8_t* keys, size_t count, bool endWhenEmpty);
// Ends a wait for keys once the keys have run out: the harnesses put it in doorWaits.keyPass.
[[noreturn]] void FuzzKeysGone();
