#pragma once
// The one fake of the caller's line: a SerialDevice over a FakeLine the test holds. Bytes the
// caller sent wait in incoming, what the door sends lands in sent, the modem lines are plain
// fields, and with a clock every wait moves it on by its timeout before the test's script acts.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "door/serial/serial_device.h"
#include "tests/support/fake_clock.h"

struct FakeLine {
    FakeClock* clock = nullptr;  // nullptr: waits take no time and sends are not stamped
    int inputFd = -1;
    std::deque<uint8_t> incoming;
    // When not empty, reads hand these bytes out again and again (a caller who never stops).
    std::string endlessInput;
    size_t endlessPos = 0;
    std::string sent;
    bool keepSent = true;  // false: what is sent is only counted in sentBytes
    size_t sentBytes = 0;
    std::vector<uint8_t> lastWrite;  // without keepSent: the last write, copied as a kernel would
    std::vector<uint64_t> sentAtMs;  // with a clock: its time when each byte of sent was taken
    bool cts = true;
    bool dcd = true;
    bool gone = false;
    int writeLimit = 1 << 20;  // bytes one Write takes
    bool busy = false;         // the transmitter takes nothing
    bool outputReady = true;   // what the device says when asked whether it can take more
    uint8_t modemControl = 0;
    int32_t rate = 0;
    int lineControl = -1;
    int fifoControl = -1;
    int writes = 0;
    int waits = 0;
    int waitsForOutput = 0;
    int calls = 0;  // every call of the device at all
    std::string openedName;
    std::string openFailure;  // non-empty: the open fails with this reason
    std::function<void()> onWait;
    std::function<void()> onModemControl;
    std::function<void()> onWrite;

    void Incoming(const std::string& bytes) {
        for (unsigned char c : bytes) incoming.push_back(c);
    }
};

struct FakeSerialDevice : SerialDevice {
    FakeLine* line;
    explicit FakeSerialDevice(FakeLine* l) : line(l) {}
    int InputFd() const override { return line->inputFd; }
    void SetRate(int32_t bitsPerSecond) override;
    void SetLineControl(uint8_t value) override;
    void SetFifoControl(uint8_t value) override;
    void SetModemControl(uint8_t value) override;
    uint8_t ModemStatus() override;
    SerialLook Look() override;
    int Read(uint8_t* buffer, int max) override;
    int Write(const uint8_t* bytes, int count) override;
    SerialReady Wait(int timeoutMs, bool wantInput, bool wantOutput) override;
};

// The line the driver opens through OpenFakeSerialDevice.
inline FakeLine fakeLine;

// A device opener for SerialSetDeviceOpener: opens fakeLine (or fails with its openFailure).
std::unique_ptr<SerialDevice> OpenFakeSerialDevice(const std::string& name, std::string& why);
