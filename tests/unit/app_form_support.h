#pragma once
// A local caller at a fake keyboard for the intake forms: the keys are queued up front, a wait
// with no key left moves the fake clock on a second a pass, so a form that asks for more than
// was typed ends through the inactivity limit instead of hanging.
#include <gtest/gtest.h>

#include <string>

#include "door/app/forms_log.h"
#include "door/app/new_user_form.h"
#include "door/app/sysop_control.h"
#include "door/runtime/caller_info.h"
#include "door/runtime/door_exit.h"
#include "door/runtime/door_startup.h"
#include "door/runtime/status_line.h"
#include "door/term/console.h"
#include "door/term/door_input.h"
#include "test_support.h"

struct AppFormTest : ::testing::Test {
    static inline FakeClock* activeClock = nullptr;

    TempDir dir;
    FakeClock clock;
    FakeConsoleBackend keyboard;

    static void IdlePass() {
        ClockTime& t = activeClock->now;
        if (++t.second == 60) t.second = 0, ++t.minute;
        if (t.minute == 60) t.minute = 0, ++t.hour;
        activeClock->ms += 1000;
    }

    void SetUp() override {
        activeClock = &clock;
        clock.now = ClockTime{1997, 1, 7, 2, 10, 0, 0, 0};  // Tuesday
        clock.stepPerLookMs = 250;                          // delays pass at once
        doorWaits = DoorWaits{IdlePass, IdlePass};
        ConsoleUseBackend(&keyboard);
        ConsoleWindow(1, 1, 80, 23);
        callerInfo = CallerInfo{};
        callerInfo.userName = "Ann Caller";
        callerInfo.baudRate = 0;
        callerInfo.ansiGraphics = true;
        callerInfo.securityLevel = 10;
        callerInfo.minutesLeft = 45;
        entryTime = clock.now;
        sysopControl = SysopControl{};
        formIncomplete = false;
        newUserAnswers = NewUserAnswers{};
        doorTitle = "HQR Tavrins v5.0";
    }
    void TearDown() override {
        DoorUseDefaultWaits();
        ConsoleUseBackend(nullptr);
        activeClock = nullptr;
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
};
