#pragma once
// The one place where the door gives the processor away. Every wait of the door (for a key, for
// a byte from the caller, a delay, a tick) ends up in PlatformWait, which sleeps in poll() on the
// descriptors that can bring input and on a self-pipe that signals write to.
#include <cstdint>

enum WaitSlot { kWaitConsole = 0, kWaitLine = 1, kWaitSlots = 2 };

// fd < 0 stops watching the slot.
void PlatformWatchFd(WaitSlot slot, int fd);
// Sleeps until a watched descriptor is readable (or hung up), a signal arrives, or timeoutMs
// passes (negative: no limit). Returns a bit mask of the ready slots (1 << slot).
// Runs the signal hook first when a signal is pending.
unsigned PlatformWait(int timeoutMs);
// Sleeps ms milliseconds through PlatformWait, so signals are still served.
void PlatformSleepMs(int ms);

// Signals the door reacts to: SIGTERM, SIGINT, SIGHUP, SIGQUIT. SIGPIPE is ignored.
void PlatformInstallSignals();
// The signal numbers received since the last call, as a mask of (1 << signo); clears them.
uint64_t PlatformTakeSignals();
// Called by PlatformWait whenever signals are pending; may throw to unwind the program.
using PlatformSignalHook = void (*)();
void PlatformSetSignalHook(PlatformSignalHook hook);
// Any signal received and not yet taken.
bool PlatformSignalPending();
