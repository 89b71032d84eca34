#include "door/serial/host_services.h"

#include "door/serial/serial.h"
#include "platform/clock.h"
#include "platform/wait.h"

namespace {

// The Linux scheduler is always there to take the processor back.
bool ProbeLinux() {
    return true;
}

// Sleeps until a key or a byte from the caller may be waiting, or until the next whole second
// of the time of day, when the waiting loop's limits (counted in whole seconds) next move.
void ReleaseLinux() {
    // Keeps the line's watch honest: bytes nobody reads must not wake every wait.
    SerialReceive();
    PlatformWait(ReleaseWaitMs(ClockNow().hundredths));
}

struct MultitaskerEntry {
    const char* name;
    bool (*probe)();    // nullptr: cannot be asked for on this system
    void (*release)();  // nullptr: nothing to give back
};

// By kind. The DOS multitaskers (DESQview, Windows in enhanced mode, OS/2 in two kinds) are
// reached through DOS interrupts that a Linux program does not have.
constexpr MultitaskerEntry kMultitaskers[] = {
    {"none", nullptr, nullptr},
    {"DESQview", nullptr, nullptr},
    {"Windows enhanced mode", nullptr, nullptr},
    {"OS/2", nullptr, nullptr},
    {"OS/2", nullptr, nullptr},
    {"Linux scheduler", ProbeLinux, ReleaseLinux},
};

constexpr int kKinds = sizeof kMultitaskers / sizeof kMultitaskers[0];

}  // namespace

int multitaskerKind = 0;

int ReleaseWaitMs(int hundredths) {
    int ms = (100 - hundredths) * 10;
    return ms < 1 ? 1 : ms;
}

int DetectMultitasker() {
    for (int kind = 1; kind < kKinds; ++kind) {
        if (kMultitaskers[kind].probe && kMultitaskers[kind].probe()) return kind;
    }
    return 0;
}

void ReleaseTimeSlice() {
    if (multitaskerKind < 0 || multitaskerKind >= kKinds) return;
    if (kMultitaskers[multitaskerKind].release) kMultitaskers[multitaskerKind].release();
}

void HostServicesReset() {
    multitaskerKind = 0;
}
