#include "door/term/door_input.h"

#include <climits>
#include <cstdint>

#include "door/runtime/caller_info.h"
#include "door/runtime/door_exit.h"
#include "door/runtime/door_startup.h"
#include "door/runtime/status_line.h"
#include "door/runtime/sysop_keys.h"
#include "door/serial/host_services.h"
#include "door/serial/serial.h"
#include "door/term/console.h"
#include "door/term/door_output.h"
#include "platform/clock.h"
#include "platform/wait.h"

namespace {

constexpr int32_t kSecondsPerDay = 86400;
constexpr int kIdleIntervals = 3;
constexpr size_t kMaxLine = 255;

void TickPass() {
    PlatformWait(ClockMsToNextTick());
}

void KeyPass() {
    if (multitaskerKind != 0) {
        ReleaseTimeSlice();
    } else {
        // Spinning would hold a whole core for nothing; a tick is as fine as the clock reads.
        TickPass();
    }
}

int32_t SecondsNow() {
    return ClockSecondsOfDay(ClockNow());
}

[[noreturn]] void EndInput(const std::string& message, int pauseMs) {
    // A caller who holds output with XOFF, or stopped reading, must not keep the node.
    SerialEndOfCall();
    DoorGotoXY(1, 23);
    DoorSetColor(14, 0);
    DoorWriteLn("");
    DoorWriteLn(message);
    if (pauseMs > 0) ConsoleDelay(pauseMs);
    ConsoleFlush();
    DoorEnd(0);
}

[[noreturn]] void InactivityEnd() {
    EndInput("Keyboard input time has expired!", 1000);
}
[[noreturn]] void TimeUpEnd() {
    EndInput("Sorry, your time has expired!", 1000);
}
[[noreturn]] void CarrierLossEnd() {
    EndInput("Loss of Carrier Detected!  Returning to BBS!", 0);
}

// One wait for a key from its start to a key (true) or to an extended local key (false, the
// caller starts over).
bool WaitForKey(char& key) {
    const bool remote = callerInfo.baudRate != 0;
    int32_t mark = SecondsNow();
    DrawStatusLine(false);
    int idle = 0;
    for (;;) {
        // Carrier is watched on every pass: a caller who hangs up at a prompt frees the node
        // at once instead of after the idle limit.
        if (remote && !SerialCarrier()) CarrierLossEnd();
        if (ConsoleKeyPressed()) {
            key = HandleLocalKey();
            return key != 0;
        }
        if (remote && SerialCharWaiting()) {
            key = static_cast<char>(SerialReadByte());
            return true;
        }
        int32_t now = SecondsNow();
        int32_t elapsed = now >= mark ? now - mark : now + kSecondsPerDay - mark;
        if (elapsed > 60) {
            DrawStatusLine(false);
            mark = SecondsNow();
            if (++idle >= kIdleIntervals) InactivityEnd();
        }
        if (MinutesRemaining() < 1) TimeUpEnd();
        ConsoleFlush();
        doorWaits.keyPass();
    }
}

}  // namespace

void DoorEndIfTimeUp() {
    if (MinutesRemaining() < 1) TimeUpEnd();
}

DoorWaits doorWaits{KeyPass, TickPass};

void DoorUseDefaultWaits() {
    doorWaits = DoorWaits{KeyPass, TickPass};
}

char DoorReadKey() {
    char key = 0;
    while (!WaitForKey(key)) {
    }
    return key;
}

namespace {

// Line input with echo; keys past maxLength are ignored unechoed, keys past 255 echoed only.
void ReadLineUpTo(std::string& text, long maxLength) {
    std::string line;
    long count = 0;
    for (;;) {
        char key = DoorReadKey();
        if (key == '\b') {
            if (!line.empty()) {
                line.pop_back();
                --count;
                DoorWrite("\b");
            }
        } else if (key == '\r') {
            text = line;
            DoorWriteLn("");
            return;
        } else if (count < maxLength) {
            if (line.size() < kMaxLine) line.push_back(key);
            ++count;
            DoorWrite(std::string(1, key));
        }
    }
}

}  // namespace

void DoorReadLineMax(std::string& text, int maxLength) {
    ReadLineUpTo(text, maxLength <= 0 ? 80 : maxLength);
}

void DoorReadLine(std::string& text) {
    ReadLineUpTo(text, LONG_MAX);
}

std::string DoorReadLine() {
    std::string text;
    DoorReadLine(text);
    return text;
}

std::string DoorReadLineMax(int maxLength) {
    std::string text;
    DoorReadLineMax(text, maxLength);
    return text;
}
