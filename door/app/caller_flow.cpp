/*
 * Takes one caller from the entry screens through the menu to the end of the program. CallerFlow
 * runs EnterDoor, then the menu for ANSI or plain callers, then LeaveDoor, which ends in DoorEnd
 * and does not come back. The settings in sysopControl decide which gates run, so they must be
 * read beforehand.
 */
#include "door/app/caller_flow.h"

#include "door/app/app_files.h"
#include "door/app/entry_gates.h"
#include "door/app/level_writeback.h"
#include "door/app/menus.h"
#include "door/app/pause.h"
#include "door/app/sysop_control.h"
#include "door/runtime/caller_info.h"
#include "door/runtime/door_exit.h"
#include "door/term/door_output.h"
#include "door/term/screen_files.h"

namespace {

void EnterDoor() {
    if (callerInfo.ansiGraphics) {
        DoorSetColor(2, 0);
    } else if (FileExists("login.scr")) {
        DoorShowFile("login.scr", true);
    }
    if (sysopControl.useDisclaimer == "Y") DisclaimerGate();
    if (sysopControl.newUserPassword != "NONE") NewUserPasswordGate();
    if (FileExists("loging.scr")) {
        DoorShowFilePaged("loging.scr", 23);
        PauseForSpace();
    }
}

void ShowGoodbye() {
    const char* name = callerInfo.ansiGraphics ? "goodbyeg.scr" : "goodbye.scr";
    if (!FileExists(name)) return;
    DoorShowFile(name, true);
    PauseForSpace();
}

[[noreturn]] void LeaveDoor() {
    // Stays true when no comparison is asked for, so allowUpgrades alone then decides about the
    // write-back.
    bool matched = true;
    if (sysopControl.compareWithDropFile == "Y") matched = DropFileMatchGate();
    // A caller whose answers differ from the BBS's never gets the raised level back to it.
    if (sysopControl.allowUpgrades == "Y" && matched) LevelWriteBack();
    ShowGoodbye();
    LogCaller("Caller Has exited New User Tavrins   by: Osprell");
    ShowExitBanner();
    DoorEnd(0);
}

}  // namespace

void CallerFlow() {
    EnterDoor();
    if (callerInfo.ansiGraphics)
        AnsiMenu();
    else
        PlainMenu();
    LeaveDoor();
}
