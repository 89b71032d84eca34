#include "tests/fuzz/fuzz_console.h"

#include "door/runtime/caller_info.h"
#include "door/runtime/door_exit.h"
#include "door/runtime/status_line.h"
#include "door/runtime/sysop_keys.h"
#include "door/term/console.h"
#include "door/term/door_input.h"
#include "door/term/local_ansi.h"

namespace {

FuzzClock& Clock() {
    static FuzzClock* clock = [] {
        auto* c = new FuzzClock;
        ClockSetSource(c);
        return c;
    }();
    return *clock;
}

FuzzKeyboard keyboard;

}  // namespace

void FuzzKeyboard::PollKeys(std::deque<uint8_t>& out) {
    if (keys.empty()) {
        if (endWhenEmpty) FuzzKeysGone();
        return;
    }
    out.insert(out.end(), keys.begin(), keys.end());
    keys.clear();
}

void FuzzKeysGone() {
    throw DoorExitRequest{kFuzzKeysGone};
}

FuzzKeyboard& FuzzStartConsole(const uint8_t* keys, size_t count, bool endWhenEmpty) {
    FuzzClock& clock = Clock();
    // Ends are the expected outcome of many inputs; their copy on standard error would only
    // slow the run down.
    DoorSetStderrIsLine(true);
    keyboard.keys.assign(keys, keys + count);
    keyboard.endWhenEmpty = endWhenEmpty;
    ConsoleUseBackend(&keyboard);
    ConsoleWindow(1, 1, 80, 23);
    LocalAnsiReset();
    callerInfo = CallerInfo{};
    entryTime = clock.now;
    DoorSetLocalKeyHandler(HandleLocalKey);
    return keyboard;
}
