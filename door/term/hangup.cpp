/*
 * Ends a remote call in two stages, the second only if carrier outlasts the first; each wait gives
 * up after 180 tick changes, roughly ten seconds.
 */
#include "door/term/hangup.h"

#include <cstdint>

#include "door/runtime/caller_info.h"
#include "door/serial/serial.h"
#include "platform/clock.h"

namespace {

constexpr int kCarrierWaitTicks = 180;
constexpr int kTildePauseMs = 500;
constexpr int kItemPauseMs = 50;

// Counts changes of the tick counter, not ticks, as long as carrier stays.
void WaitForCarrierLoss(uint16_t& noted) {
    int countdown = kCarrierWaitTicks;
    while (SerialCarrier() && countdown != 0) {
        SerialWaitTick();
        uint16_t now = ClockBiosTicks();
        // Testing for inequality survives the 16-bit counter wrapping, and a wait that returns
        // within the same tick uses up no count.
        if (now != noted) {
            --countdown;
            noted = now;
        }
    }
}

}  // namespace

void ModemCommand(const std::string& command) {
    for (size_t i = 0; i < command.size(); ++i) {
        char c = command[i];
        if (c == '~') {
            SerialPause(kTildePauseMs);
        } else if (c == '^') {
            if (i + 1 < command.size()) {
                ++i;
                // M is 0x4D, so ^M sends 0x0D, a carriage return.
                SerialSendByte(static_cast<uint8_t>(static_cast<uint8_t>(command[i]) - 0x40));
            }
        } else {
            SerialSendByte(static_cast<uint8_t>(c));
        }
        SerialPause(kItemPauseMs);
    }
}

void DoorHangUp() {
    if (callerInfo.baudRate == 0) return;
    uint16_t noted = ClockBiosTicks();
    SerialSetDtr(false);
    WaitForCarrierLoss(noted);
    SerialSetDtr(true);
    if (!SerialCarrier()) return;
    // Each tilde takes 550 ms, so at least 1650 ms of silence surrounds +++, beyond the usual
    // one-second guard time.
    ModemCommand("~~~+++~~~ATH0^M");
    WaitForCarrierLoss(noted);
}
