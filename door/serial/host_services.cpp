#include "door/serial/host_services.h"

#include "door/runtime/door_startup.h"
#include "door/serial/serial.h"
#include "door/term/console.h"
#include "platform/clock.h"
#include "platform/wait.h"

namespace {

constexpr int kLinuxScheduler = 5;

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

bool InScreen(int column, int row) {
    return column >= 1 && column <= kConsoleColumns && row >= 1 && row <= kConsoleRows;
}

}  // namespace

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

int ScreenOffset(int row, int column) {
    return (row - 1) * 160 + (column - 1) * 2;
}

// Cells off the screen are not touched; their places in buffer are kept, as blanks on a save.
void SaveScreenRect(int column1, int row1, int column2, int row2, uint8_t* buffer) {
    for (int row = row1; row <= row2; ++row) {
        for (int column = column1; column <= column2; ++column) {
            ConsoleCell cell;
            if (InScreen(column, row)) cell = ConsoleCellAt(column, row);
            *buffer++ = cell.ch;
            *buffer++ = cell.attr;
        }
    }
}

void RestoreScreenRect(int column1, int row1, int column2, int row2, const uint8_t* buffer) {
    for (int row = row1; row <= row2; ++row) {
        for (int column = column1; column <= column2; ++column) {
            if (InScreen(column, row)) {
                ConsoleCell& cell = ConsoleCellAt(column, row);
                cell.ch = buffer[0];
                cell.attr = buffer[1];
            }
            buffer += 2;
        }
    }
    console.dirty = true;
}
