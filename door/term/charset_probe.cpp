#include "door/term/charset_probe.h"

#include "door/runtime/caller_info.h"
#include "door/serial/charset.h"
#include "door/serial/serial.h"
#include "door/term/console.h"
#include "door/term/door_input.h"
#include "door/term/door_output.h"
#include "platform/clock.h"

// U+00E9 in UTF-8; in code page 437 the two bytes are the glyphs of a box tee and a reversed not.
const std::string kCharsetProbe = "\r\xC3\xA9\x1B[6n";

namespace {

// What a terminal may have drawn: two glyphs, or the request itself if it does not know it.
const std::string kProbeErase = "\r      \r";
// A report under way at the deadline gets this much longer to finish.
constexpr int kLateReportMs = 1000;

}  // namespace

bool CharsetProbeSaysUtf8(int column) {
    return column == 2;
}

void DoorProbeCharset() {
    if (!CharsetAutoAsked() || callerInfo.baudRate == 0 || !callerInfo.ansiGraphics ||
        !SerialPortIsOpen())
        return;
    DoorWatchCursorReports();
    // Only the caller's terminal is asked; the local screen shows none of it.
    ModemWrite(kCharsetProbe);
    const uint64_t started = ClockMonotonicMs();
    int row = 0, column = 0;
    bool answered = false;
    for (;;) {
        if (DoorTakeCursorReport(row, column)) {
            answered = true;
            break;
        }
        // A caller who hangs up is found by the first key wait.
        if (!SerialCarrier()) break;
        uint64_t waited = ClockMonotonicMs() - started;
        if (waited >= kCharsetProbeWaitMs + kLateReportMs) break;
        if (waited >= kCharsetProbeWaitMs && !DoorCursorReportUnderWay()) break;
        ConsoleFlush();
        doorWaits.tickPass();
    }
    ModemWrite(kProbeErase);
    if (answered && CharsetProbeSaysUtf8(column)) {
        SerialUseUtf8();
        DoorRereadTypingAsUtf8();
    }
}
