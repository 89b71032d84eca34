/*
 * Plays a serial line out of a FakeLine: the device methods count their calls, then read or change
 * its fields, so a test steers the line by setting fields and checks it by reading them. The hooks
 * run after the fields are updated and may change them again. Devices from the opener share the
 * one fakeLine.
 */
#include "tests/support/fake_line.h"

#include <algorithm>

void FakeSerialDevice::SetRate(int32_t bitsPerSecond) {
    ++line->calls;
    line->rate = bitsPerSecond;
}

void FakeSerialDevice::SetLineControl(uint8_t value) {
    ++line->calls;
    line->lineControl = value;
}

void FakeSerialDevice::SetFifoControl(uint8_t value) {
    ++line->calls;
    line->fifoControl = value;
}

void FakeSerialDevice::SetModemControl(uint8_t value) {
    ++line->calls;
    line->modemControl = value;
    if (line->onModemControl) line->onModemControl();
}

uint8_t FakeSerialDevice::ModemStatus() {
    ++line->calls;
    // A caller who is gone has no carrier, whatever dcd says.
    return static_cast<uint8_t>((line->cts ? kStatusCts : 0) |
                                (line->dcd && !line->gone ? kStatusDcd : 0));
}

SerialLook FakeSerialDevice::Look() {
    // ModemStatus does the counting, so a look is one call.
    return SerialLook{ModemStatus(), SerialReady{true, line->outputReady}};
}

int FakeSerialDevice::Read(uint8_t* buffer, int max) {
    ++line->calls;
    if (line->gone) return -1;
    // Endless input comes before incoming, and its position lasts between reads: "abc" with max 4
    // gives "abca", then "bcab".
    if (!line->endlessInput.empty()) {
        const std::string& input = line->endlessInput;
        for (int i = 0; i < max; ++i) {
            buffer[i] = static_cast<uint8_t>(input[line->endlessPos]);
            line->endlessPos = (line->endlessPos + 1) % input.size();
        }
        return max;
    }
    int n = std::min<int>(max, static_cast<int>(line->incoming.size()));
    for (int i = 0; i < n; ++i) {
        buffer[i] = line->incoming.front();
        line->incoming.pop_front();
    }
    return n;
}

int FakeSerialDevice::Write(const uint8_t* bytes, int count) {
    ++line->calls;
    if (line->gone) return -1;
    if (line->busy) return 0;
    ++line->writes;
    // With writeLimit 4, a write of 10 bytes takes 4 and returns 4; the sender has to offer the
    // rest again.
    int n = std::min(count, line->writeLimit);
    line->sentBytes += static_cast<size_t>(n);
    if (line->keepSent) {
        line->sent.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
        // One stamp a byte keeps sentAtMs in step with sent.
        if (line->clock) line->sentAtMs.insert(line->sentAtMs.end(), n, line->clock->ms);
    } else {
        line->lastWrite.assign(bytes, bytes + n);
    }
    if (line->onWrite) line->onWrite();
    return n;
}

SerialReady FakeSerialDevice::Wait(int timeoutMs, bool, bool wantOutput) {
    ++line->calls;
    ++line->waits;
    if (wantOutput) ++line->waitsForOutput;
    // Even a zero timeout moves the clock by 1 ms, so a loop that only polls still reaches its
    // deadline.
    if (line->clock) line->clock->ms += static_cast<uint64_t>(std::max(timeoutMs, 1));
    if (line->onWait) line->onWait();
    return SerialReady{true, line->outputReady};
}

std::unique_ptr<SerialDevice> OpenFakeSerialDevice(const std::string& name, std::string& why) {
    fakeLine.openedName = name;
    if (!fakeLine.openFailure.empty()) {
        why = fakeLine.openFailure;
        return nullptr;
    }
    return std::make_unique<FakeSerialDevice>(&fakeLine);
}
