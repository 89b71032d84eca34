#include "door/serial/serial.h"

#include <stdlib.h>

#include <algorithm>
#include <memory>

#include "door/serial/serial_device.h"
#include "door/serial/serial_layers.h"
#include "platform/clock.h"
#include "platform/wait.h"

SerialPort serialPort;

namespace {

constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;
constexpr int kSendCountdownTicks = 2160;
// Once the call is ending, a line that takes nothing for this long gets nothing more (2 s).
constexpr int kEndingCountdownTicks = 36;
constexpr int32_t kUartClock = 115200;

struct PortRow {
    uint16_t base;
    uint16_t irqVector;
    uint16_t irqMask;
};

constexpr PortRow kPortTable[4] = {
    {0x3F8, 0x0C, 0x10},
    {0x2F8, 0x0B, 0x08},
    {0x3E8, 0x0C, 0x10},
    {0x2E8, 0x0B, 0x08},
};

// How long sends have waited since the line last took a byte. Time between sends (a prompt, the
// door's own work) does not count; every moment inside a send that waits does, its own work
// included, so that the limit holds however busy the machine is.
struct StallClock {
    uint64_t waitedMs = 0;
    uint64_t mark = 0;
    bool running = false;
    void Note() {
        uint64_t now = ClockMonotonicMs();
        if (running) waitedMs += now - mark;
        mark = now;
        running = true;
    }
    void Pause() { running = false; }
    void Reset() {
        waitedMs = 0;
        running = false;
    }
};

struct LineState {
    std::unique_ptr<SerialDevice> device;
    std::string openError;
    std::string description;
    bool gone = false;  // the other end went away; nothing more is read or sent
    int spill = -1;     // one byte read past a full ring while waiting on XOFF
    int watchedFd = -1;
    bool ending = false;  // the call is ending: nothing more waits on the caller's flow control
    // The last write took less than it was given: the device is asked before the next one.
    bool outputFull = false;
    StallClock stall;
};

LineState line;
void (*sendWaitHook)() = nullptr;

int Unread() {
    return (serialPort.receiveTail - serialPort.receiveHead) & (kReceiveRingSize - 1);
}

// A 1024th unread byte would make the ring look empty, so 1023 is full.
int Room() {
    return kReceiveRingSize - 1 - Unread();
}

bool WantInput() {
    return line.device && !line.gone && Room() > 0;
}

// The line is watched only while a byte from it could be taken; a full ring or a dead line
// would otherwise wake every wait at once.
void UpdateWatch() {
    int fd = WantInput() ? line.device->InputFd() : -1;
    if (fd == line.watchedFd) return;
    line.watchedFd = fd;
    PlatformWatchFd(kWaitLine, fd);
}

void MarkGone() {
    line.gone = true;
    UpdateWatch();
}

void PutInRing(uint8_t b) {
    serialPort.receiveBuffer[serialPort.receiveTail] = b;
    serialPort.receiveTail = static_cast<uint16_t>((serialPort.receiveTail + 1) % kReceiveRingSize);
}

// What the receive interrupt did with each byte. False when the byte was a flow-control byte.
bool TakeByte(uint8_t b) {
    if (serialPort.xonXoffHandshake && b == kXoff) {
        serialPort.xoffReceived = true;
        return false;
    }
    if (serialPort.xonXoffHandshake && b == kXon) {
        serialPort.xoffReceived = false;
        return false;
    }
    serialPort.xoffReceived = false;
    PutInRing(b);
    return true;
}

// Reads what is waiting, no more than the ring has room for. Flow-control bytes take no room, so
// reading goes on after them until the device has nothing more. For a send with the ring full,
// one more byte is held aside so that an XOFF or XON behind the unread input is still seen.
void Pull(bool forFlowControl) {
    if (!line.device || line.gone) return;
    if (line.spill >= 0 && Room() > 0) {
        PutInRing(static_cast<uint8_t>(line.spill));
        line.spill = -1;
    }
    uint8_t chunk[kReceiveRingSize];
    while (line.spill < 0 && Room() > 0) {
        int want = Room();
        int n = line.device->Read(chunk, want);
        if (n < 0) {
            MarkGone();
            return;
        }
        for (int i = 0; i < n; ++i) TakeByte(chunk[i]);
        if (n < want) break;
    }
    if (forFlowControl && line.spill < 0 && Room() == 0) {
        uint8_t b = 0;
        int n = line.device->Read(&b, 1);
        if (n < 0) {
            MarkGone();
            return;
        }
        if (n == 1 && !(serialPort.xonXoffHandshake && (b == kXon || b == kXoff))) {
            serialPort.xoffReceived = false;
            line.spill = b;
        } else if (n == 1) {
            serialPort.xoffReceived = b == kXoff;
        }
    }
    UpdateWatch();
}

void ServeSignals() {
    if (PlatformSignalPending()) PlatformWait(0);
}

SerialReady WaitOnLine(int timeoutMs, bool wantOutput) {
    SerialReady ready = line.device->Wait(timeoutMs, WantInput(), wantOutput);
    ServeSignals();
    return ready;
}

void ApplyModemControl(uint8_t value) {
    if (value == serialPort.modemControl) return;
    serialPort.modemControl = value;
    if (line.device) line.device->SetModemControl(value);
}

uint8_t Status() {
    if (!line.device || line.gone) return kStatusCts;
    uint8_t status = line.device->ModemStatus();
    if (line.gone) status &= static_cast<uint8_t>(~kStatusDcd);
    return status;
}

bool HasCarrier(uint8_t status) {
    return !line.gone && (status & kStatusDcd);
}

// The look before a send: one look at the line gives the carrier, CTS and whether the device can
// take output, and the line is read (for an XOFF) only where input may be waiting.
uint8_t LookBeforeSend(bool& outputReady) {
    outputReady = true;
    if (!line.device || line.gone) return kStatusCts;
    SerialLook look = line.device->Look();
    if (look.ready.input || line.spill >= 0) Pull(serialPort.xonXoffHandshake);
    outputReady = look.ready.output;
    return line.gone ? kStatusCts : look.status;
}

// The countdown shared by the CTS wait and the transmitter wait: one for each change of the tick
// counter seen.
struct SendCountdown {
    int left = line.ending ? kEndingCountdownTicks : kSendCountdownTicks;
    uint16_t noted = ClockBiosTicks();
    bool Counts() {
        uint16_t now = ClockBiosTicks();
        if (now != noted) {
            noted = now;
            --left;
        }
        return left > 0;
    }
};

// One tick of a send's wait on the line. The time waited adds up across sends (a byte dropped
// after the countdown does not reset it) until the line takes a byte; at the limit the line is
// taken for gone. The hook comes first so that the caller's time is seen on the first tick.
SerialReady SendWaitTick(bool wantOutput) {
    const bool limited = !line.ending;
    if (limited && sendWaitHook) sendWaitHook();
    line.stall.Note();
    SerialReady ready = WaitOnLine(ClockMsToNextTick(), wantOutput);
    line.stall.Note();
    if (limited && !line.gone && line.stall.waitedMs >= kSerialStallLimitMs) MarkGone();
    return ready;
}

// How a wait before the write ended: the byte may go, it is dropped alone, or the line is gone
// and everything is dropped.
enum class Clearance { kSend, kDropByte, kDropAll };

// CTS low costs one tick of the countdown for each tick it stays low.
Clearance WaitForCts(SendCountdown& countdown, uint8_t& status, bool& waited) {
    if (!serialPort.ctsHandshake) return Clearance::kSend;
    while (!(status & kStatusCts) && !line.ending) {
        waited = true;
        SendWaitTick(false);
        Pull(false);
        if (!countdown.Counts()) return Clearance::kDropByte;
        status = Status();
        if (!HasCarrier(status)) return Clearance::kDropAll;
    }
    // Time has passed: an XOFF may now wait behind input that filled the ring.
    if (waited && serialPort.xonXoffHandshake) Pull(true);
    return Clearance::kSend;
}

// XOFF holds output until XON, any other byte, loss of carrier or the stall limit.
Clearance WaitForXon(uint8_t& status, bool& waited) {
    if (!serialPort.xonXoffHandshake) return Clearance::kSend;
    while (serialPort.xoffReceived && HasCarrier(status) && !line.ending) {
        waited = true;
        SendWaitTick(false);
        Pull(true);
        status = Status();
    }
    return HasCarrier(status) ? Clearance::kSend : Clearance::kDropAll;
}

// One write of the front of bytes: the count taken, -1 when the line went.
int WriteSome(const uint8_t* bytes, size_t count) {
    const int asked = static_cast<int>(std::min<size_t>(count, 1 << 16));
    int taken = line.device->Write(bytes, asked);
    if (taken < 0) {
        MarkGone();
        return -1;
    }
    line.outputFull = taken < asked;
    if (taken > 0) line.stall.Reset();
    return taken;
}

// Writes what the device takes of the front of bytes; a device that takes nothing is waited on
// under the countdown. After a write that took only part, the device is written again only once
// it says it can take more (ready: as the look before the send found it).
size_t WriteRun(const uint8_t* bytes, size_t count, SendCountdown& countdown, bool ready) {
    for (;;) {
        if (!line.outputFull || ready) {
            int taken = WriteSome(bytes, count);
            if (taken < 0) return count;
            if (taken > 0) return static_cast<size_t>(taken);
        }
        SerialReady woke = SendWaitTick(true);
        if (woke.input || line.spill >= 0) Pull(false);
        // A hang-up seen meanwhile (SIGHUP, the other end going, the stall limit) drops the rest
        // at once.
        if (line.gone) return count;
        if (!countdown.Counts()) {
            if (!line.ending) return 1;
            // Ending, a line that takes nothing is taken for gone.
            MarkGone();
            return count;
        }
        ready = woke.output;
    }
}

// Sends the front of bytes as one byte's send would: how many bytes were dealt with, sent or
// dropped. A dead line drops everything at once; a byte that waits out the countdown is
// dropped alone.
size_t SendRun(const uint8_t* bytes, size_t count) {
    if (!line.device) return count;
    line.stall.Pause();
    SendCountdown countdown;
    ApplyModemControl(serialPort.modemControl | kModemDtr | kModemRts | kModemOut2);
    // One look at the line serves the carrier test, the XOFF test and the room for output alike
    // unless a wait lets time pass between them.
    bool ready = true;
    uint8_t status = LookBeforeSend(ready);
    if (!HasCarrier(status)) return count;
    bool waited = false;
    Clearance clearance = WaitForCts(countdown, status, waited);
    if (clearance == Clearance::kSend) clearance = WaitForXon(status, waited);
    if (clearance == Clearance::kDropByte) return 1;
    if (clearance == Clearance::kDropAll) return count;
    return WriteRun(bytes, count, countdown, ready || waited);
}

std::string PortDeviceName(int comNumber) {
    std::string variable = "TAVRIN_COM" + std::to_string(comNumber);
    const char* value = getenv(variable.c_str());
    if (value && *value) return value;
    return "/dev/ttyS" + std::to_string(comNumber - 1);
}

}  // namespace

SerialIrqPlan SerialPlanPort(int comNumber, int nonstandardIrq) {
    SerialIrqPlan plan;
    if (comNumber < 1 || comNumber > 4) return plan;
    const PortRow& row = kPortTable[comNumber - 1];
    plan.portBase = row.base;
    if (nonstandardIrq == 0) {
        plan.irqVector = row.irqVector;
        plan.irqMask = row.irqMask;
        return plan;
    }
    if (nonstandardIrq >= 8) {
        plan.picBase = 0xA0;
        plan.irqOnSlave = 1;
        plan.irqVector = static_cast<uint16_t>(nonstandardIrq + 0x68);
    } else {
        plan.irqVector = static_cast<uint16_t>(nonstandardIrq + 8);
    }
    plan.irqMask = static_cast<uint16_t>(1u << (nonstandardIrq % 8));
    return plan;
}

uint16_t SerialDivisorFor(int32_t rate) {
    if (rate == 0) return 0;
    return static_cast<uint16_t>(kUartClock / rate);
}

int32_t SerialRateFor(int32_t rate) {
    uint16_t divisor = SerialDivisorFor(rate);
    // Faster than the UART clock: a divisor cannot say it, the device is given the rate itself.
    if (divisor == 0) return rate > 0 ? rate : kUartClock;
    return kUartClock / divisor;
}

int SerialLineControlFor(int dataBits, int parity, int stopBits) {
    if (dataBits < 5 || dataBits > 8 || parity < 0 || parity > 2 || stopBits < 1 || stopBits > 2)
        return -1;
    int value = dataBits - 5;
    if (stopBits == 2) value += 0x04;
    if (parity == 1) value += 0x18;
    if (parity == 2) value += 0x08;
    return value;
}

uint8_t SerialFifoControlFor(int level) {
    switch (level) {
        case 1:
            return 0x01;
        case 4:
            return 0x41;
        case 8:
            return 0x81;
        case 14:
            return 0xC1;
        default:
            return 0x00;
    }
}

std::string SerialLineOverride() {
    const char* value = getenv("TAVRIN_LINE");
    return value ? value : "";
}

const std::string& SerialOpenError() {
    return line.openError;
}

std::string SerialLineDescription() {
    return serialPort.portOpen ? line.description : "";
}

std::string SerialLineNameFor(int comNumber, std::string* label) {
    std::string name = SerialLineOverride();
    std::string named = "TAVRIN_LINE";
    if (name.empty() && !SerialDropFileLine().empty()) {
        name = SerialDropFileLine();
        named = SerialDropFileLineLabel();
    }
    if (name.empty() && comNumber >= 1 && comNumber <= 4) {
        name = PortDeviceName(comNumber);
        named = "COM" + std::to_string(comNumber);
    }
    if (label) *label = named;
    return name;
}

void SerialLineFds(int& in, int& out) {
    in = out = -1;
    if (!serialPort.portOpen || !line.device) return;
    in = line.device->InputFd();
    out = line.device->OutputFd();
}

void SerialOpen(int comNumber, int nonstandardIrq) {
    line.openError.clear();
    if (serialPort.portOpen) return;
    std::string label;
    std::string name = SerialLineNameFor(comNumber, &label);
    if (name.empty()) return;
    std::string why;
    std::unique_ptr<SerialDevice> device = SerialOpenLayered(name, why);
    if (!device) {
        line.openError = "Unable to open " + label + " " + name + ": " + why;
        return;
    }
    SerialIrqPlan plan = SerialPlanPort(comNumber, nonstandardIrq);
    serialPort.portBase = plan.portBase;
    serialPort.irqVector = plan.irqVector;
    serialPort.irqMask = plan.irqMask;
    serialPort.picBase = plan.picBase;
    serialPort.irqOnSlave = plan.irqOnSlave;
    // Input the board left unread is the caller's typing; unlike the UART's stale receive
    // register it is kept.
    line.device = std::move(device);
    line.description = label + " " + name;
    line.gone = false;
    line.spill = -1;
    line.outputFull = false;
    line.stall.Reset();
    serialPort.receiveHead = 0;
    serialPort.receiveTail = 0;
    serialPort.xoffReceived = false;
    // The device's lines start as the driver's image says, whatever the previous user left.
    serialPort.modemControl =
        static_cast<uint8_t>(serialPort.modemControl | kModemOut2 | kModemDtr | kModemRts);
    line.device->SetModemControl(serialPort.modemControl);
    serialPort.interruptEnable = 0x01;
    SerialSetFifo(14);
    serialPort.portOpen = true;
    UpdateWatch();
}

void SerialSetFifo(int level) {
    serialPort.fifoControl = SerialFifoControlFor(level);
    if (line.device) line.device->SetFifoControl(serialPort.fifoControl);
}

void SerialSetRate(int32_t rate) {
    if (rate == 0) return;
    serialPort.divisor = SerialDivisorFor(rate);
    serialPort.lineRate = SerialRateFor(rate);
    if (line.device) line.device->SetRate(serialPort.lineRate);
}

void SerialSetFormat(int dataBits, int parity, int stopBits) {
    int value = SerialLineControlFor(dataBits, parity, stopBits);
    if (value < 0) return;
    serialPort.lineControl = static_cast<uint8_t>(value);
    if (line.device) line.device->SetLineControl(serialPort.lineControl);
}

void SerialConfigure(int32_t rate, int dataBits, int parity, int stopBits) {
    if (!serialPort.portOpen) return;
    SerialSetRate(rate);
    SerialSetFormat(dataBits, parity, stopBits);
}

void SerialClose() {
    if (!serialPort.portOpen) return;
    serialPort.portOpen = false;
    SerialSetFifo(0);
    serialPort.interruptEnable = 0;
    ApplyModemControl(serialPort.modemControl & ~kModemOut2);
    ApplyModemControl(serialPort.modemControl & ~kModemRts);
    line.device.reset();
    line.gone = false;
    line.spill = -1;
    line.ending = false;
    line.outputFull = false;
    line.stall.Reset();
    UpdateWatch();
}

void SerialSendByte(uint8_t b) {
    SendRun(&b, 1);
}

void SerialSendBytes(const std::string& bytes) {
    SerialSendBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void SerialSendBytes(const uint8_t* bytes, size_t count) {
    size_t pos = 0;
    while (pos < count) pos += SendRun(bytes + pos, count - pos);
}

size_t SerialSendNow(const uint8_t* bytes, size_t count) {
    if (!line.device || line.gone || count == 0) return 0;
    line.stall.Pause();
    ApplyModemControl(serialPort.modemControl | kModemDtr | kModemRts | kModemOut2);
    bool ready = true;
    uint8_t status = LookBeforeSend(ready);
    if (!HasCarrier(status)) return 0;
    // The holds that SendRun would wait out.
    if (!line.ending && serialPort.ctsHandshake && !(status & kStatusCts)) return 0;
    if (!line.ending && serialPort.xonXoffHandshake && serialPort.xoffReceived) return 0;
    if (line.outputFull && !ready) return 0;
    // Write on while the device takes all it is given.
    size_t sent = 0;
    while (sent < count) {
        int taken = WriteSome(bytes + sent, count - sent);
        if (taken <= 0) break;
        sent += static_cast<size_t>(taken);
        if (line.outputFull) break;
    }
    return sent;
}

void SerialReceive() {
    Pull(false);
}

bool SerialCharWaiting() {
    // Every input loop asks here on each pass: a flood from the caller must not keep the
    // board's signals waiting for an idle moment that never comes.
    ServeSignals();
    Pull(false);
    return serialPort.receiveHead != serialPort.receiveTail;
}

int16_t SerialReadByte() {
    if (serialPort.receiveHead == serialPort.receiveTail) Pull(false);
    if (serialPort.receiveHead == serialPort.receiveTail) return -1;
    uint8_t b = serialPort.receiveBuffer[serialPort.receiveHead];
    serialPort.receiveHead = static_cast<uint16_t>((serialPort.receiveHead + 1) % kReceiveRingSize);
    UpdateWatch();
    return b;
}

bool SerialCarrier() {
    if (!line.device) return false;
    Pull(false);
    return HasCarrier(Status());
}

void SerialSetDtr(bool on) {
    uint8_t value =
        on ? (serialPort.modemControl | kModemDtr) : (serialPort.modemControl & ~kModemDtr);
    ApplyModemControl(value);
}

void SerialWaitTick() {
    if (!line.device) {
        PlatformSleepMs(ClockMsToNextTick());
        return;
    }
    WaitOnLine(ClockMsToNextTick(), false);
    Pull(false);
}

void SerialPause(int ms) {
    if (!line.device) {
        PlatformSleepMs(ms);
        return;
    }
    uint64_t end = ClockMonotonicMs() + static_cast<uint64_t>(std::max(ms, 0));
    for (uint64_t now = ClockMonotonicMs(); now < end; now = ClockMonotonicMs()) {
        WaitOnLine(static_cast<int>(end - now), false);
        Pull(false);
    }
}

bool SerialPortIsOpen() {
    return serialPort.portOpen;
}

void SerialUseUtf8() {
    if (line.device) line.device = SerialAddUtf8Layer(std::move(line.device));
}

int SerialWaitFd() {
    return line.watchedFd;
}

void SerialMarkHungUp() {
    if (line.device) MarkGone();
}

void SerialEndOfCall() {
    line.ending = true;
}

void SerialSetSendWaitHook(void (*hook)()) {
    sendWaitHook = hook;
}

void SerialReset() {
    SerialClose();
    serialPort = SerialPort{};
    sendWaitHook = nullptr;
    SerialSetDeviceOpener(nullptr);
}
