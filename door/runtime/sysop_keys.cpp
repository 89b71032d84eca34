/*
 * Turns a local key press into a byte for the reader or a sysop action looked up by scan code. An
 * action runs inside HandleLocalKey, so the code that asked for a key waits until it is done.
 */
#include "door/runtime/sysop_keys.h"

#include "door/runtime/caller_info.h"
#include "door/runtime/door_exit.h"
#include "door/runtime/shell_escape.h"
#include "door/runtime/status_line.h"
#include "door/term/chat.h"
#include "door/term/console.h"

namespace {

void TakeFiveMinutes() {
    callerInfo.minutesLeft = static_cast<int16_t>(callerInfo.minutesLeft - 5);
    DrawStatusLine(false);
}

void GiveFiveMinutes() {
    callerInfo.minutesLeft = static_cast<int16_t>(callerInfo.minutesLeft + 5);
    DrawStatusLine(false);
}

// Nothing is said to the caller and the line stays up; the board takes the caller back.
void QuitDoor() {
    DoorEnd(0);
}

void StartChat() {
    // F10 during a chat must not start a second one inside it.
    if (!chatActive) ChatMode();
}

void ToggleStatusHelp() {
    statusHelpShown = !statusHelpShown;
    DrawStatusLine(true);
}

struct SysopKey {
    uint8_t scanCode;
    void (*action)();
};

const SysopKey kSysopKeys[] = {
    {kScanAltD, DoorDropToShell}, {kScanF6, TakeFiveMinutes}, {kScanF7, GiveFiveMinutes},
    {kScanF9, QuitDoor},          {kScanF10, StartChat},      {kScanHome, ToggleStatusHelp},
};

}  // namespace

char HandleLocalKey() {
    uint8_t key = ConsoleReadKey();
    if (key != 0) return static_cast<char>(key);
    // Read even when no action matches; left waiting, the scan code of F10, 0x44, would come back
    // next as the letter D.
    uint8_t scanCode = ConsoleReadKey();
    for (const SysopKey& k : kSysopKeys) {
        if (k.scanCode == scanCode) {
            k.action();
            break;
        }
    }
    return 0;
}
