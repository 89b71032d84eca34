/*
 * Runs the main menu: each face loops over drawing itself, reading a key into the shared
 * menuChoice and passing it to RunChoice, until the key is "!". RunChoice looks the key up in
 * kMenuChoices and hands the handler its face's row of kFaceActions, so one set of handlers serves
 * both faces and only the differing steps go through pointers. Access rests on two tests against
 * live data: CallerIsSysop guards viewing forms and reading mail, and FormCompleted turns away
 * callers whose level a form could not raise.
 */
#include "door/app/menus.h"

#include "door/app/app_files.h"
#include "door/app/comments.h"
#include "door/app/forms_log.h"
#include "door/app/new_user_form.h"
#include "door/app/pause.h"
#include "door/app/sysdef_form.h"
#include "door/app/sysop_control.h"
#include "door/app/visiting_sysop_form.h"
#include "door/runtime/caller_info.h"
#include "door/term/door_input.h"
#include "door/term/door_output.h"
#include "door/term/screen_files.h"

namespace {
// The key last read at the menu; none when the door starts, so the menu shows at least once.
char menuChoice = 0;
}  // namespace

// After a quit menuChoice still holds "!", and either menu loop would then end before drawing
// anything.
void MenusReset() {
    menuChoice = 0;
}

namespace {

// The count comes first in this constructor: 28 copies of the one character.
const std::string kBannerRule(28, '\xC4');

const char* const kFormRefusalText =
    "Your Sec. Level is equal to or greater than what I can raise it to!";

void SysopRefusal() {
    DoorClearScreen();
    DoorSetColor(12, 0);
    DoorWriteLn("Your Security Level is not high enough for this Function!");
    PauseForSpace();
}

// No clearing and no pause here: the plain menu simply scrolls on below the message.
void PlainFormRefusal() {
    DoorWriteLn(" ");
    DoorWriteLn(kFormRefusalText);
}

void AnsiFormRefusal() {
    DoorClearScreen();
    DoorSetColor(12, 0);
    DoorWriteLn(kFormRefusalText);
    PauseForSpace();
}

// The built-in form only gathers answers, so WriteNewUserRecord must follow it; the sysop-defined
// form returns before that step.
void PlainNewUserForm() {
    if (MenuUsesSysdefForm(kPlainMenuFace, sysopControl.useSysdefForm)) {
        SysopDefinedForm();
        return;
    }
    NewUserFormPlain();
    WriteNewUserRecord();
}

void AnsiNewUserForm() {
    if (MenuUsesSysdefForm(kAnsiMenuFace, sysopControl.useSysdefForm)) {
        SysopDefinedForm();
        return;
    }
    NewUserFormScreen();
    WriteNewUserRecord();
}

// Reached straight from the ANSI face, with no test for comment.txt first; the plain face tests
// before it calls this.
void ReadMailThenLog() {
    ReadWaitingMail();
    LogCaller("Read Mail in VORK.");
}

// The plain menu answers a sysop without comment.txt itself.
void PlainReadMail() {
    if (FileExists("comment.txt")) {
        ReadMailThenLog();
        return;
    }
    DoorClearScreen();
    DoorSetColor(11, 0);
    DoorWriteLn("Sorry, You Don't Have Any Mail Waiting!");
    PauseForSpace();
}

// Indexed by MenuFace, so the rows must stay in the enum's order: plain at 0, ANSI at 1.
const MenuFaceActions kFaceActions[2] = {
    {PlainNewUserForm, VisitingSysopFormPlain, PlainFormRefusal, PlainReadMail, false},
    {AnsiNewUserForm, VisitingSysopFormScreen, AnsiFormRefusal, ReadMailThenLog, true},
};

void ChoiceHelp(const MenuFaceActions&) {
    ShowOnlineHelp();
}

// The level alone decides, not whether the form was ever filled in: with newUserLevel 20, a caller
// at 20 is refused and one at 19 gets the form. The log line follows once the form returns,
// whatever was answered.
void ChoiceNewUserForm(const MenuFaceActions& face) {
    if (FormCompleted(sysopControl.newUserLevel)) {
        face.formRefusal();
        return;
    }
    face.newUserForm();
    LogCaller("Filling out Tavrin #1. New User Form.");
}

void ChoiceVisitingSysopForm(const MenuFaceActions& face) {
    if (FormCompleted(sysopControl.visitingSysopLevel)) {
        face.formRefusal();
        return;
    }
    face.visitingSysopForm();
    LogCaller("Filling out Tavrin #2.  Sysop's Form.");
}

void ChoiceComment(const MenuFaceActions&) {
    CommentToSysop();
}

void ChoiceViewForms(const MenuFaceActions& face) {
    if (!CallerIsSysop()) {
        SysopRefusal();
        return;
    }
    DoorClearScreen();
    ShowCompletedForms();
    PauseForSpace();
    if (face.logsFormsView) LogCaller("User Viewd Completed Forms.");
}

// The sysop test stands ahead of both faces' mail actions, which do not make it themselves.
void ChoiceReadMail(const MenuFaceActions& face) {
    if (!CallerIsSysop()) {
        SysopRefusal();
        return;
    }
    face.readMail();
}

// Tested in this order; a key matches at most one entry.
const MenuChoiceEntry kMenuChoices[] = {
    {'H', 'h', ChoiceHelp},  {'1', 0, ChoiceNewUserForm}, {'2', 0, ChoiceVisitingSysopForm},
    {'3', 0, ChoiceComment}, {'V', 'v', ChoiceViewForms}, {'R', 'r', ChoiceReadMail},
    {'!', 0, nullptr},
};

// An unknown key finds no entry and "!" finds one without a handler; both do nothing here, and the
// loop then redraws or ends.
void RunChoice(MenuFace face) {
    const MenuChoiceEntry* entry = MenuFindChoice(menuChoice);
    if (entry && entry->run) entry->run(kFaceActions[face]);
}

struct AnsiMenuLine {
    int row;
    const char* key;
    const char* label;
};

// Rows 16 and 17 are used again in ShowAnsiMenu for the "COMPLETED!" marks, so moving choice 1 or
// 2 means changing them there as well.
const AnsiMenuLine kAnsiMenuLines[] = {
    {16, "1", "New User Tavrin"},   {17, "2", "Visiting Sysop Tavrin"},
    {18, "3", "Comment to Sysop"},  {19, "V", "View Completed Forms"},
    {20, "R", "Read Waiting Mail"}, {21, "H", "Online Help!"},
    {22, "!", "Quit Tavrins"},
};

const char* const kPlainMenuLines[] = {
    "[1] New User Form",
    "[2] Visiting Sysop Form",
    "[3] Comment to Sysop",
    "[V] View Completed Forms (Sysops Only!) ",
    "[R] Read Waiting Mail    (Sysops Only!) ",
    "[H] Online Help!",
    "[!] Quit Back to BBS",
};

// The blank lines push earlier text up, since this face sends no clear or cursor codes of its own.
void ShowPlainMenu() {
    for (int i = 0; i < 9; ++i) DoorWriteLn(" ");
    DoorWriteLn(std::string("New User Tavrins ") + doorVersion);
    DoorWriteLn(" ");
    DoorWriteLn(" ");
    DoorWriteLn("Menu Selections");
    DoorWriteLn(" ");
    for (const char* line : kPlainMenuLines) DoorWriteLn(line);
    if (MailWaiting()) DoorWriteLn("You have mail waiting!");
}

void ShowAnsiMenu() {
    DoorClearScreen();
    DoorShowFile("infologo.scr", false);
    DoorWriteLn(" ");
    for (const AnsiMenuLine& line : kAnsiMenuLines) {
        // Each line is placed by its own row, so the list lands in the same spot however many
        // lines infologo.scr takes.
        DoorGotoXY(20, line.row);
        DoorSetColor(1, 0);
        DoorWrite("[");
        DoorSetColor(9, 0);
        DoorWrite(line.key);
        DoorSetColor(1, 0);
        DoorWrite("]");
        DoorSetColor(15, 0);
        DoorWriteLn(line.label);
    }
    // Column 46 lies clear of the labels: they begin at column 23, after "[1]", and the longer of
    // these two ends at 43.
    if (FormCompleted(sysopControl.newUserLevel)) {
        DoorGotoXY(46, 16);
        DoorSetColor(12, 0);
        DoorWrite("COMPLETED!");
    }
    if (FormCompleted(sysopControl.visitingSysopLevel)) {
        DoorGotoXY(46, 17);
        DoorSetColor(12, 0);
        DoorWrite("COMPLETED!");
    }
    if (MailWaiting()) {
        DoorGotoXY(56, 22);
        DoorSetColor(10, 0);
        DoorWriteLn("You have mail waiting!");
    }
}

}  // namespace

const MenuChoiceEntry* MenuFindChoice(char key) {
    for (const MenuChoiceEntry& entry : kMenuChoices) {
        // Zero marks an entry with no second key; without that test a zero key would match choice
        // 1.
        if (key == entry.key || (entry.otherKey != 0 && key == entry.otherKey)) return &entry;
    }
    return nullptr;
}

// The faces differ for any value but "Y" and "N": an empty setting or a small "y" gives the
// built-in form on the plain menu and the sysop-defined one on the ANSI menu.
bool MenuUsesSysdefForm(MenuFace face, const std::string& useSysdefForm) {
    return face == kPlainMenuFace ? useSysdefForm == "Y" : useSysdefForm != "N";
}

bool CallerIsSysop() {
    return callerInfo.userName == sysopControl.sysopName;
}

bool FormCompleted(int16_t formLevel) {
    return callerInfo.securityLevel >= formLevel;
}

// The sysop test comes first, so comment.txt is not looked for on behalf of other callers.
bool MailWaiting() {
    return CallerIsSysop() && FileExists("comment.txt");
}

// The key is tested before the first drawing, so a leftover "!" skips the menu entirely; otherwise
// the chosen action finishes before the menu shows again.
void PlainMenu() {
    while (menuChoice != '!') {
        ShowPlainMenu();
        menuChoice = DoorReadKey();
        RunChoice(kPlainMenuFace);
    }
}

void AnsiMenu() {
    while (menuChoice != '!') {
        ShowAnsiMenu();
        menuChoice = DoorReadKey();
        RunChoice(kAnsiMenuFace);
    }
}

void ShowOnlineHelp() {
    DoorClearScreen();
    DoorSetColor(9, 0);
    DoorWriteLn("New User Tavrins  Online Help System v1.0");
    DoorWriteLn(" ");
    DoorSetColor(7, 0);
    DoorShowFile("help.txt", true);
    PauseForSpace();
    DoorClearScreen();
}

void ShowExitBanner() {
    DoorGotoXY(3, 23);
    DoorSetColor(8, 0);
    DoorWriteLn(kBannerRule);
    DoorSetColor(3, 0);
    DoorWriteLn(std::string("New User Tavrins ") + doorVersion);
    DoorSetColor(8, 0);
    // The first rule starts at column 3 through DoorGotoXY; this one starts a new line, and the
    // two spaces bring it level.
    DoorWriteLn("  " + kBannerRule);
}
