/*
 * Holds the checks at entry and exit that can hang up on a caller. The two entry gates ask a
 * question and act on the answer themselves. The exit gate compares stored form answers with the
 * drop file and also reports the result, so its caller can hold back a level change.
 */
#include "door/app/entry_gates.h"

#include "door/app/app_files.h"
#include "door/app/forms_log.h"
#include "door/app/new_user_form.h"
#include "door/app/sysop_control.h"
#include "door/runtime/caller_info.h"
#include "door/term/console.h"
#include "door/term/door_input.h"
#include "door/term/door_output.h"
#include "door/term/hangup.h"
#include "door/term/screen_files.h"

void DisclaimerGate() {
    if (callerInfo.ansiGraphics) {
        DoorShowFile("disclaim.ans", true);
        DoorSetColor(9, 0);
    } else {
        DoorShowFile("disclaim.txt", true);
    }
    DoorWrite("Do you agree to the disclaimer? Y/N:");
    char key = DoorReadKey();
    if (key != 'N' && key != 'n') return;
    WriteDisclaimerRefusal();
    LogCaller("Caller Did not Agree to Disclaimer. ZELMAR Hung up on User!");
    DoorHangUp();
}

void NewUserPasswordGate() {
    DoorShowFile("nup.scr", false);
    DoorSetColor(2, 0);
    DoorGotoXY(18, 11);
    DoorWriteLn("Please Enter the New User Password:");
    // Black on black: an ANSI caller's password is echoed invisibly.
    DoorSetColor(0, 0);
    std::string typed = DoorReadLine();
    // Compared exactly, so case and blanks count.
    if (typed == sysopControl.newUserPassword) return;
    LogCaller("User Entered Invalid NUP!  ZELMAR hung up on user.");
    // The colour has to change before the message, which would otherwise be black on black too.
    DoorSetColor(4, 0);
    DoorWriteLn("You entered the wrong NUP.  Hanging Up!");
    ConsoleDelay(500);
    DoorHangUp();
}

std::array<bool, 3> DropFileDifferences(const CallerInfo& caller, const NewUserAnswers& answers) {
    return {caller.userName != answers.realName, caller.userAlias != answers.alias,
            caller.userPhone != answers.voicePhone};
}

bool DropFileMatchGate() {
    bool allEqual = true;
    // The loop runs on after a difference: with name and phone both wrong, the message and the
    // hang-up come twice.
    for (bool differs : DropFileDifferences(callerInfo, newUserAnswers)) {
        if (!differs) continue;
        allEqual = false;
        DoorSetColor(12, 0);
        DoorWriteLn("User Info Does not Match BBS Entered Info!  Hanging Up!");
        DoorHangUp();
    }
    return allEqual;
}
