/*
 * Checks the decisions behind the menu without running it: which entry a key selects, which
 * new-user form a menu face uses for a setting, and whether the caller counts as sysop or has
 * completed a form. The last two read the globals callerInfo and sysopControl, so that test resets
 * both before and after.
 */
#include "door/app/menus.h"

#include <gtest/gtest.h>

#include "door/app/sysop_control.h"
#include "door/runtime/caller_info.h"

namespace {

TEST(MenuChoice, KeysSelectTheirEntryAndNothingElse) {
    struct Case {
        char key;
        char selects;  // the entry's key, or 0 for none
    } cases[] = {
        {'H', 'H'}, {'h', 'H'}, {'1', '1'}, {'2', '2'}, {'3', '3'}, {'V', 'V'},
        {'v', 'V'}, {'R', 'R'}, {'r', 'R'}, {'!', '!'}, {'q', 0},   {'\r', 0},
        {'\0', 0},  {'4', 0},   {'c', 0},   {' ', 0},
    };
    for (const Case& c : cases) {
        const MenuChoiceEntry* entry = MenuFindChoice(c.key);
        if (c.selects == 0) {
            // A key without an entry gives a null pointer, which a caller has to test before using
            // the entry.
            EXPECT_EQ(entry, nullptr) << "key " << int(c.key);
        } else {
            ASSERT_NE(entry, nullptr) << "key " << c.key;
            EXPECT_EQ(entry->key, c.selects);
        }
    }
    EXPECT_EQ(MenuFindChoice('!')->run, nullptr);  // it only ends the menu
}

TEST(MenuChoice, TheTwoFacesReadUseSysdefFormDifferently) {
    // The plain face wants exactly "Y", while the ANSI face takes anything except exactly "N".
    // They therefore disagree on "y", "n", the empty string and "Y ".
    struct Case {
        const char* setting;
        bool plainUsesSysdef, ansiUsesSysdef;
    } cases[] = {
        {"Y", true, true},  {"N", false, false}, {"y", false, true},
        {"n", false, true}, {"", false, true},   {"Y ", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MenuUsesSysdefForm(kPlainMenuFace, c.setting), c.plainUsesSysdef) << c.setting;
        EXPECT_EQ(MenuUsesSysdefForm(kAnsiMenuFace, c.setting), c.ansiUsesSysdef) << c.setting;
    }
}

TEST(MenuChoice, SysopAndCompletedTests) {
    callerInfo = CallerInfo{};
    sysopControl = SysopControl{};
    sysopControl.sysopName = "Sam Sysop";
    // The names are compared with case, so the same name in small letters does not make a sysop.
    callerInfo.userName = "sam sysop";
    EXPECT_FALSE(CallerIsSysop());
    callerInfo.userName = "Sam Sysop";
    EXPECT_TRUE(CallerIsSysop());

    callerInfo.securityLevel = -1;
    EXPECT_FALSE(FormCompleted(0));  // signed: -1 is below 0
    callerInfo.securityLevel = 20;
    // A level equal to the required one is enough.
    EXPECT_TRUE(FormCompleted(20));
    EXPECT_FALSE(FormCompleted(21));
    callerInfo = CallerInfo{};
    sysopControl = SysopControl{};
}

}  // namespace
