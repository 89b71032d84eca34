#include "door/term/door_input.h"

#include <climits>
#include <cstdint>
#include <deque>
#include <vector>

#include "door/runtime/caller_info.h"
#include "door/runtime/door_exit.h"
#include "door/runtime/door_startup.h"
#include "door/runtime/status_line.h"
#include "door/runtime/sysop_keys.h"
#include "door/serial/charset.h"
#include "door/serial/host_services.h"
#include "door/serial/serial.h"
#include "door/term/console.h"
#include "door/term/cursor_report.h"
#include "door/term/door_output.h"
#include "platform/clock.h"
#include "platform/wait.h"

namespace {

constexpr int32_t kSecondsPerDay = 86400;
constexpr int kIdleIntervals = 3;
constexpr size_t kMaxLine = 255;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kDelete = 0x7F;
// A report's bytes come together; a start of one that is not finished in this time is typing.
constexpr uint64_t kReportHoldMs = 500;
// Typing taken off the line ahead of the keys it becomes; the rest waits in the receive ring.
constexpr size_t kMaxKept = 1024;

// The caller's bytes between the line and the keys while cursor reports are watched for.
struct LineKeys {
    bool watching = false;
    CursorReportParser parser;
    uint64_t heldSinceMs = 0;
    std::deque<uint8_t> typed;
    bool reported = false;
    int row = 0;
    int column = 0;
    std::vector<CursorReportEvent> events;
    bool afterCr = false;
};

LineKeys lineKeys;

void SettleEvents() {
    for (const CursorReportEvent& e : lineKeys.events) {
        if (e.report) {
            lineKeys.reported = true;
            lineKeys.row = e.row;
            lineKeys.column = e.column;
        } else {
            lineKeys.typed.push_back(e.byte);
        }
    }
    lineKeys.events.clear();
}

void PullThroughWatch() {
    while (lineKeys.typed.size() < kMaxKept && SerialCharWaiting()) {
        int16_t b = SerialReadByte();
        if (b < 0) break;
        CursorReportTake(lineKeys.parser, static_cast<uint8_t>(b), lineKeys.events);
        if (CursorReportUnderWay(lineKeys.parser)) lineKeys.heldSinceMs = ClockMonotonicMs();
        SettleEvents();
    }
    if (CursorReportUnderWay(lineKeys.parser) &&
        ClockMonotonicMs() - lineKeys.heldSinceMs >= kReportHoldMs) {
        CursorReportRelease(lineKeys.parser, lineKeys.events);
        SettleEvents();
    }
}

// Whether a byte from the line is a key. A NUL never is: a telnet client sends CR NUL for Enter,
// and a board's pump passes it on as it is. Nor is the LF of CR LF, the other Enter such clients
// send, or it would begin the next answer.
bool LineByteIsKey(uint8_t b) {
    if (b == 0) return false;
    bool lfOfEnter = b == '\n' && lineKeys.afterCr;
    lineKeys.afterCr = b == '\r';
    return !lfOfEnter;
}

// The caller's next key from the line, if one is there.
bool NextLineKey(char& key) {
    if (!lineKeys.watching) {
        while (SerialCharWaiting()) {
            int16_t b = SerialReadByte();
            if (b < 0 || !LineByteIsKey(static_cast<uint8_t>(b))) continue;
            key = static_cast<char>(b);
            return true;
        }
        return false;
    }
    PullThroughWatch();
    while (!lineKeys.typed.empty()) {
        uint8_t b = lineKeys.typed.front();
        lineKeys.typed.pop_front();
        if (!LineByteIsKey(b)) continue;
        key = static_cast<char>(b);
        return true;
    }
    return false;
}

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
        if (remote && NextLineKey(key)) return true;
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

void DoorWatchCursorReports() {
    lineKeys.watching = true;
    lineKeys.reported = false;
}

bool DoorTakeCursorReport(int& row, int& column) {
    PullThroughWatch();
    if (!lineKeys.reported) return false;
    lineKeys.reported = false;
    row = lineKeys.row;
    column = lineKeys.column;
    return true;
}

void DoorStopWatchingCursorReports() {
    lineKeys = LineKeys{};
}

bool DoorCursorReportUnderWay() {
    return CursorReportUnderWay(lineKeys.parser);
}

void DoorRereadTypingAsUtf8() {
    CharsetInState state;
    std::string decoded;
    for (uint8_t b : lineKeys.typed) CharsetDecodeByte(state, b, decoded);
    lineKeys.typed.assign(decoded.begin(), decoded.end());
}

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
        // Telnet clients and modern terminals send DEL for the Backspace key.
        if (key == static_cast<char>(kBackspace) || key == static_cast<char>(kDelete)) {
            if (!line.empty()) {
                line.pop_back();
                --count;
                // A lone BS only moves the cursor on most terminals callers use today; the
                // blank takes the character off their screen too (the local screen erases
                // on BS already, so it looks the same there).
                DoorWrite("\b \b");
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
