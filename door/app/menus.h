#pragma once
// The main menu in its two faces, the plain scrolling list and the full ANSI screen, with the
// choices both offer. The face is chosen once by the caller's ansiGraphics.
#include <cstdint>
#include <string>

enum MenuFace { kPlainMenuFace = 0, kAnsiMenuFace = 1 };

// What the two faces do differently.
struct MenuFaceActions {
    void (*newUserForm)();        // choice 1, the built-in or the sysop-defined form
    void (*visitingSysopForm)();  // choice 2
    void (*formRefusal)();        // choices 1 and 2 once the form's level is reached
    void (*readMail)();           // choice R for the sysop
    bool logsFormsView;           // choice V writes "User Viewd Completed Forms."
};

struct MenuChoiceEntry {
    char key;
    char otherKey;                             // the lower-case letter, or 0
    void (*run)(const MenuFaceActions& face);  // null for "!", which only ends the menu
};

// Forgets the key last read at the menu (none when the door starts), so it shows again.
void MenusReset();

// The entry a key selects, or null for a key that selects nothing.
const MenuChoiceEntry* MenuFindChoice(char key);
// Whether choice 1 runs the sysop-defined form: the plain menu wants useSysdefForm "Y", the
// ANSI menu anything but "N".
bool MenuUsesSysdefForm(MenuFace face, const std::string& useSysdefForm);

// userName equals sysopName exactly.
bool CallerIsSysop();
// The caller's level is at or above the form's level (signed).
bool FormCompleted(int16_t formLevel);
// The sysop, with a comment.txt that opens for reading and writing.
bool MailWaiting();

// Each loops until menuChoice is "!".
void PlainMenu();
void AnsiMenu();
void ShowOnlineHelp();
// The short title box written just before the door ends.
void ShowExitBanner();
