/*
 * Puts the caller through checks at entry and exit and hangs up on one who fails. A gate writes
 * its log entries before DoorHangUp and then returns, so the code after a failed gate still runs.
 * The comparison at the exit reads the globals callerInfo and newUserAnswers, so the form's
 * answers must be in place by then.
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
    // An exact match: unlike in the drop file comparison, letter case and outer blanks count here.
    if (typed == sysopControl.newUserPassword) return;
    LogCaller("User Entered Invalid NUP!  ZELMAR hung up on user.");
    DoorSetColor(4, 0);
    DoorWriteLn("You entered the wrong NUP.  Hanging Up!");
    ConsoleDelay(500);
    DoorHangUp();
}

namespace {

std::string WithoutOuterBlanks(const std::string& text) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return "";
    // For "  Al B " start is 2 and the last nonblank is at 5, so 5 - 2 + 1 = 4 bytes, "Al B",
    // remain; blanks inside the text stay.
    return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Boards store names as they please (upper-cased, padded), so letter case and blanks at either
// end do not count. Only ASCII letters fold, as the boards' own upper-casing does.
bool SameAsBoardWrites(const std::string& board, const std::string& typed) {
    std::string a = WithoutOuterBlanks(board);
    std::string b = WithoutOuterBlanks(typed);
    if (a.size() != b.size()) return false;
    // The equal sizes checked above keep b[i] in range.
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

}  // namespace

std::array<bool, 3> DropFileDifferences(const CallerInfo& caller, const NewUserAnswers& answers) {
    return {!SameAsBoardWrites(caller.userName, answers.realName),
            !SameAsBoardWrites(caller.userAlias, answers.alias),
            !SameAsBoardWrites(caller.userPhone, answers.voicePhone)};
}

bool DropFileMatchGate() {
    bool allEqual = true;
    // The loop goes on after a hang-up, so a caller with two differences gets the message and
    // DoorHangUp twice. An answer left empty differs from any nonblank drop file entry.
    for (bool differs : DropFileDifferences(callerInfo, newUserAnswers)) {
        if (!differs) continue;
        allEqual = false;
        DoorSetColor(12, 0);
        DoorWriteLn("User Info Does not Match BBS Entered Info!  Hanging Up!");
        DoorHangUp();
    }
    return allEqual;
}
