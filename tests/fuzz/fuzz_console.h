#pragma once
// The local keyboard and the clock as the harnesses play them: keys come from the fuzz input and
// run out, the clock stands still and every delay ends at once.
#include <cstddef>
#include <cstdint>

#include "tests/support/fake_console.h"

// The exit code a harness's own end carries, so that it is told apart from the door's ends.
constexpr int kFuzzKeysGone = -1;

// Installs the fake clock (once; it stands still and every delay ends at its next look), the
// keyboard with the given keys and the door window of a local caller with 60 minutes left,
// entering now. With endWhenEmpty a look for keys that finds none ends the run with
// kFuzzKeysGone; otherwise the console simply sees no key (the harness ends the wait some other
// way). The keyboard has no terminal: no shell can be started from a run.
FakeConsoleBackend& FuzzStartConsole(const uint8_t* keys, size_t count, bool endWhenEmpty);
// Ends a wait for keys once the keys have run out: the harnesses put it in doorWaits.keyPass.
[[noreturn]] void FuzzKeysGone();
