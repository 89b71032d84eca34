/*
 * Resets the console, the window and the caller's state for a run and feeds the input bytes in as
 * keys. One clock and one keyboard serve all runs, so FuzzStartConsole has to be called again
 * before each run that needs fresh keys.
 */
#include "tests/fuzz/fuzz_console.h"

#include <functional>

#include "door/runtime/caller_info.h"
#include "door/runtime/door_exit.h"
#include "door/runtime/status_line.h"
#include "door/runtime/sysop_keys.h"
#include "door/term/console.h"
#include "door/term/door_input.h"
#include "door/term/local_ansi.h"
#include "tests/support/fake_clock.h"

namespace {

FakeClock& Clock() {
    static FakeClock* clock = [] {
        auto* c = new FakeClock;
        c->now = ClockTime{2026, 1, 4, 0, 12, 0, 0, 0};
        c->stepPerLookMs = 5000;
        return c;
    }();
    return *clock;
}

FakeConsoleBackend keyboard;

}  // namespace

void FuzzKeysGone() {
    throw DoorExitRequest{kFuzzKeysGone};
}

FakeConsoleBackend& FuzzStartConsole(const uint8_t* keys, size_t count, bool endWhenEmpty) {
    FakeClock& clock = Clock();
    // Ends are the expected outcome of many inputs; their copy on standard error would only
    // slow the run down.
    DoorSetStderrIsLine(true);
    // Null keys with a count of 0 form an empty range, which leaves the keyboard without keys.
    keyboard.keys.assign(keys, keys + count);
    keyboard.hasTerminal = false;
    keyboard.whenOutOfKeys = endWhenEmpty ? std::function<void()>(FuzzKeysGone) : nullptr;
    ConsoleUseBackend(&keyboard);
    ConsoleWindow(1, 1, 80, 23);
    LocalAnsiReset();
    CallerInfoReset();
    entryTime = clock.now;
    DoorSetLocalKeyHandler(HandleLocalKey);
    return keyboard;
}
