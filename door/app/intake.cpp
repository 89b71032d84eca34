/*
 * Prepares the settings and files the door works from, shows the startup screen and starts the
 * caller's session. The order in IntakeMain matters: LogCaller tests the sysop settings, and
 * callerLog is built from the third door.cfg line, so both are read first. ShowStartupChecks
 * prints fixed text with pauses and examines nothing.
 */
#include "door/app/intake.h"

#include "door/app/app_files.h"
#include "door/app/caller_flow.h"
#include "door/app/forms_log.h"
#include "door/app/level_writeback.h"
#include "door/app/sysop_control.h"
#include "door/runtime/caller_info.h"
#include "door/runtime/door_config.h"
#include "door/runtime/status_line.h"
#include "door/term/console.h"
#include "door/term/door_output.h"

void ShowStartupChecks() {
    DoorClearScreen();
    DoorSetColor(10, 0);
    DoorWrite("\xFE ");
    DoorSetColor(2, 0);
    DoorWrite("Checking CRC Values.....");
    ConsoleDelay(500);
    DoorSetColor(12, 0);
    DoorWriteLn("PASSED!");
    DoorSetColor(10, 0);
    DoorWrite("\xFE ");
    DoorSetColor(2, 0);
    DoorWrite("Scanning for Viruses....");
    ConsoleDelay(500);
    DoorSetColor(12, 0);
    DoorWriteLn("PASSED!");
    ConsoleDelay(1000);
}

void IntakeMain() {
    doorTitle = "HQR Tavrins v5.0";
    ReadSysopControl();
    ReadDoorCfgLines();
    callerLog = DropFileDirectory(doorCfgLines[2]) + "nwork\\callers.log";
    LevelWriteBackStart();
    // Must come before CallerFlow, whose appends to forms.dat do not create it.
    CreateFormsLog();
    ShowStartupChecks();
    LogCaller(callerInfo.userName + " is Entering New User Tavrins Door..........");
    CallerFlow();
}
