#pragma once
// The driver's tests on the fake line: every wait moves the fixture's clock on by its timeout
// and then lets the test's script act.
#include <stdlib.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "door/serial/serial.h"
#include "door/serial/serial_device.h"
#include "tests/support/door_state.h"
#include "tests/support/fake_line.h"
#include "tests/unit/test_support.h"

// Each test starts with the port closed, the fake device in place and the clock stopped.
struct FakeSerialFixture : FreshDoorState {
    FakeClock clock;
    FakeSerialFixture() {
        fakeLine = FakeLine{};
        fakeLine.clock = &clock;
        fakeLine.inputFd = 99;
        unsetenv("TAVRIN_LINE");
        for (const char* name : {"TAVRIN_COM1", "TAVRIN_COM2", "TAVRIN_COM3", "TAVRIN_COM4"})
            unsetenv(name);
        SerialSetDeviceOpener(OpenFakeSerialDevice);
    }
    ~FakeSerialFixture() {
        SerialReset();
        unsetenv("TAVRIN_LINE");
    }
    void Incoming(const std::string& bytes) { fakeLine.Incoming(bytes); }
};
