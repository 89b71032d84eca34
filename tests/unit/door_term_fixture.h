#pragma once
// A caller's session for the terminal routines: a fake local keyboard, a clock that moves only
// when the door waits (one second a pass, with keys arriving at chosen seconds), and a caller's
// line played by a fake device under the real serial driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "door/runtime/caller_info.h"
#include "door/runtime/door_exit.h"
#include "door/runtime/door_startup.h"
#include "door/serial/serial.h"
#include "door/serial/serial_device.h"
#include "door/term/console.h"
#include "door/term/door_input.h"
#include "door/term/local_ansi.h"
#include "tests/unit/test_support.h"

// The caller's line under the serial driver: bytes the caller types wait in input, what the
// door sends collects in output, and hanging up drops carrier.
struct FakeLineDevice : SerialDevice {
    std::string input;
    std::string output;
    bool gone = false;
    int writes = 0;
    int InputFd() const override { return -1; }
    void SetRate(int32_t) override {}
    void SetLineControl(uint8_t) override {}
    void SetFifoControl(uint8_t) override {}
    void SetModemControl(uint8_t) override {}
    uint8_t ModemStatus() override { return gone ? kStatusCts : kStatusCts | kStatusDcd; }
    int Read(uint8_t* buffer, int max) override {
        if (input.empty()) return gone ? -1 : 0;
        int n = std::min<int>(max, static_cast<int>(input.size()));
        std::copy(input.begin(), input.begin() + n, buffer);
        input.erase(0, static_cast<size_t>(n));
        return n;
    }
    int Write(const uint8_t* bytes, int count) override {
        if (gone) return -1;
        ++writes;
        output.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
        return count;
    }
    void Wait(int, bool, bool) override {}
};

// The test's view of the caller; the device itself belongs to the driver while the port is open.
struct FakeCaller {
    FakeLineDevice* line = nullptr;
    void Send(const std::string& bytes) const { line->input += bytes; }
    // What the door has sent since the last look.
    std::string Received() const {
        std::string out;
        out.swap(line->output);
        return out;
    }
    void HangUp() const { line->gone = true; }
    bool Connected() const { return line != nullptr; }
};

inline FakeLineDevice*& NextFakeLine() {
    static FakeLineDevice* next = nullptr;
    return next;
}

inline std::unique_ptr<SerialDevice> OpenFakeLine(const std::string&, std::string&) {
    std::unique_ptr<SerialDevice> device(NextFakeLine());
    NextFakeLine() = nullptr;
    return device;
}

struct DoorTermTest : ::testing::Test {
    FakeClock clock;
    FakeConsoleBackend keyboard;
    FakeCaller caller;
    std::map<int, std::string> localKeysAt;   // seconds of waiting -> keys typed locally
    std::map<int, std::string> remoteKeysAt;  // seconds of waiting -> bytes from the caller
    std::map<int, std::function<void()>> eventsAt;
    std::map<int, std::function<void()>> eventsAtTick;  // passes of a tick wait -> event
    int secondsWaited = 0;
    int ticksWaited = 0;

    static DoorTermTest*& Current() {
        static DoorTermTest* current = nullptr;
        return current;
    }

    void SetUp() override {
        Current() = this;
        clock.SetTime(12, 0, 0);
        // Delays end on the next look at the clock.
        clock.stepPerLookMs = 5000;
        ConsoleUseBackend(&keyboard);
        ConsoleWindow(1, 1, 80, 23);
        LocalAnsiReset();
        callerInfo = CallerInfo{};
        callerInfo.minutesLeft = 60;
        callerInfo.ansiGraphics = true;
        callerInfo.baudRate = 0;
        entryTime = clock.now;
        doorWaits = DoorWaits{PassSecond, PassTick};
    }

    void TearDown() override {
        DoorStopWatchingCursorReports();
        SerialSetSendWaitHook(nullptr);
        SerialClose();
        SerialSetDeviceOpener(nullptr);
        DoorUseDefaultWaits();
        ConsoleUseBackend(nullptr);
        Current() = nullptr;
    }

    // A remote ANSI caller at the given rate.
    void ConnectCaller(int32_t rate = 38400) {
        caller.line = new FakeLineDevice;
        NextFakeLine() = caller.line;
        SerialSetDeviceOpener(OpenFakeLine);
        SerialOpen(1);
        ASSERT_TRUE(SerialPortIsOpen()) << SerialOpenError();
        callerInfo.baudRate = rate;
        callerInfo.comPort = 1;
    }

    void AdvanceSeconds(int seconds) {
        int32_t now = ClockSecondsOfDay(clock.now) + seconds;
        now %= 86400;
        clock.SetTime(now / 3600, now / 60 % 60, now % 60);
    }

    void Arrive(int second) {
        if (auto it = localKeysAt.find(second); it != localKeysAt.end()) keyboard.Type(it->second);
        if (auto it = remoteKeysAt.find(second); it != remoteKeysAt.end()) caller.Send(it->second);
        if (auto it = eventsAt.find(second); it != eventsAt.end()) it->second();
    }

    static void PassSecond() {
        DoorTermTest& t = *Current();
        t.AdvanceSeconds(1);
        t.clock.ms += 1000;
        t.Arrive(++t.secondsWaited);
    }

    static void PassTick() {
        DoorTermTest& t = *Current();
        t.clock.ms += 55;
        if (auto it = t.eventsAtTick.find(++t.ticksWaited); it != t.eventsAtTick.end())
            it->second();
    }

    // Runs body; the exit code it ended the program with, or -1 when it returned.
    static int ExitCodeOf(const std::function<void()>& body) {
        try {
            body();
        } catch (const DoorExitRequest& request) {
            return request.code;
        }
        return -1;
    }

    // The window's rows as text, for finding messages wherever scrolling put them.
    static std::string WindowText() {
        std::string text;
        for (int row = 1; row <= 23; ++row) text += ConsoleRowText(row) + "\n";
        return text;
    }
};
