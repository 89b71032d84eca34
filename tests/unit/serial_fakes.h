#pragma once
// A serial device for the driver's tests: bytes the caller sent wait in `incoming`, what the
// driver sends lands in `sent`, the modem lines are plain fields, and every wait moves the fake
// clock on by its timeout and then lets the test's script act.
#include <stdlib.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "door/runtime/door_config.h"
#include "door/serial/serial.h"
#include "door/serial/serial_device.h"
#include "tests/unit/test_support.h"

struct FakeLine {
    FakeClock* clock = nullptr;
    std::deque<uint8_t> incoming;
    std::string sent;
    std::vector<uint64_t> sentAtMs;  // the clock when each byte of sent was taken
    bool cts = true;
    bool dcd = true;
    bool gone = false;
    int writeLimit = 1 << 20;  // bytes one Write takes
    bool busy = false;         // the transmitter takes nothing
    uint8_t modemControl = 0;
    int32_t rate = 0;
    int lineControl = -1;
    int fifoControl = -1;
    int writes = 0;
    int waits = 0;
    int calls = 0;  // every call of the device at all
    std::string openedName;
    std::string openFailure;  // non-empty: the open fails with this reason
    std::function<void()> onWait;
    std::function<void()> onModemControl;
    std::function<void()> onWrite;
};

inline FakeLine fakeLine;

struct FakeSerialDevice : SerialDevice {
    int InputFd() const override { return 99; }
    void SetRate(int32_t bitsPerSecond) override {
        ++fakeLine.calls;
        fakeLine.rate = bitsPerSecond;
    }
    void SetLineControl(uint8_t value) override {
        ++fakeLine.calls;
        fakeLine.lineControl = value;
    }
    void SetFifoControl(uint8_t value) override {
        ++fakeLine.calls;
        fakeLine.fifoControl = value;
    }
    void SetModemControl(uint8_t value) override {
        ++fakeLine.calls;
        fakeLine.modemControl = value;
        if (fakeLine.onModemControl) fakeLine.onModemControl();
    }
    uint8_t ModemStatus() override {
        ++fakeLine.calls;
        return static_cast<uint8_t>((fakeLine.cts ? kStatusCts : 0) |
                                    (fakeLine.dcd && !fakeLine.gone ? kStatusDcd : 0));
    }
    int Read(uint8_t* buffer, int max) override {
        ++fakeLine.calls;
        if (fakeLine.gone) return -1;
        int n = std::min<int>(max, static_cast<int>(fakeLine.incoming.size()));
        for (int i = 0; i < n; ++i) {
            buffer[i] = fakeLine.incoming.front();
            fakeLine.incoming.pop_front();
        }
        return n;
    }
    int Write(const uint8_t* bytes, int count) override {
        ++fakeLine.calls;
        if (fakeLine.gone) return -1;
        if (fakeLine.busy) return 0;
        ++fakeLine.writes;
        int n = std::min(count, fakeLine.writeLimit);
        fakeLine.sent.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) fakeLine.sentAtMs.push_back(fakeLine.clock->ms);
        if (fakeLine.onWrite) fakeLine.onWrite();
        return n;
    }
    void Wait(int timeoutMs, bool, bool) override {
        ++fakeLine.calls;
        ++fakeLine.waits;
        fakeLine.clock->ms += static_cast<uint64_t>(std::max(timeoutMs, 1));
        if (fakeLine.onWait) fakeLine.onWait();
    }
};

inline std::unique_ptr<SerialDevice> OpenFakeSerialDevice(const std::string& name,
                                                          std::string& why) {
    fakeLine.openedName = name;
    if (!fakeLine.openFailure.empty()) {
        why = fakeLine.openFailure;
        return nullptr;
    }
    return std::make_unique<FakeSerialDevice>();
}

// Each test starts with the port closed, the fake device in place and the clock stopped.
struct FakeSerialFixture {
    FakeClock clock;
    FakeSerialFixture() {
        fakeLine = FakeLine{};
        fakeLine.clock = &clock;
        serialPort = SerialPort{};
        doorConfig = DoorConfig{};
        unsetenv("TAVRIN_LINE");
        for (const char* name : {"TAVRIN_COM1", "TAVRIN_COM2", "TAVRIN_COM3", "TAVRIN_COM4"})
            unsetenv(name);
        SerialSetDeviceOpener(OpenFakeSerialDevice);
        SerialSetSendWaitHook(nullptr);
    }
    ~FakeSerialFixture() {
        SerialClose();
        SerialSetDeviceOpener(nullptr);
        serialPort = SerialPort{};
        unsetenv("TAVRIN_LINE");
    }
    void Incoming(const std::string& bytes) {
        for (unsigned char c : bytes) fakeLine.incoming.push_back(c);
    }
};
