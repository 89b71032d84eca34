#pragma once
// A local caller at a fake keyboard for the intake forms: the keys are queued up front, and a
// wait with no key left ends the program (exit code kOutOfKeys) the way a caller who hangs up
// would, so a form that asks for more than was typed is cut short instead of hanging. Delays
// pass at once on the fake clock.
#include <gtest/gtest.h>

#include <string>

#include "door/app/forms_log.h"
#include "door/app/new_user_form.h"
#include "door/app/sysop_control.h"
#include "door/runtime/caller_info.h"
#include "door/runtime/door_exit.h"
#include "door/runtime/status_line.h"
#include "door/runtime/sysop_keys.h"
#include "door/term/console.h"
#include "door/term/door_input.h"
#include "test_support.h"
#include "tests/support/door_state.h"

constexpr int kOutOfKeys = 77;

struct AppFormTest : FreshDoorState, ::testing::Test {
    TempDir dir;
    FakeClock clock;
    FakeConsoleBackend keyboard;

    static void OutOfKeys() { throw DoorExitRequest{kOutOfKeys}; }

    void SetUp() override {
        clock.now = ClockTime{1997, 1, 7, 2, 10, 0, 0, 0};  // Tuesday
        clock.stepPerLookMs = 100000;                       // every delay is over at the next look
        doorWaits = DoorWaits{OutOfKeys, OutOfKeys};
        DoorSetLocalKeyHandler(HandleLocalKey);
        ConsoleUseBackend(&keyboard);
        ConsoleWindow(1, 1, 80, 23);
        callerInfo.userName = "Ann Caller";
        callerInfo.baudRate = 0;
        callerInfo.ansiGraphics = true;
        callerInfo.securityLevel = 10;
        callerInfo.minutesLeft = 45;
        entryTime = clock.now;
        doorTitle = "HQR Tavrins v5.0";
    }
    void TearDown() override {
        ResetDoorState();
        ConsoleUseBackend(nullptr);
    }

    // Each answer followed by Enter.
    void TypeLines(std::initializer_list<std::string> lines) {
        for (const std::string& line : lines) keyboard.Type(line + "\r");
    }
    // Runs a step that must end the program; returns its exit code.
    template <typename Step>
    int EndCode(Step step) {
        try {
            step();
        } catch (const DoorExitRequest& end) {
            return end.code;
        }
        ADD_FAILURE() << "the program did not end";
        return -1;
    }
    std::string Row(int row) { return ConsoleRowText(row); }
    // A file in the door's directory.
    void Put(const std::string& name, const std::string& bytes) { WriteFile(dir / name, bytes); }
};
