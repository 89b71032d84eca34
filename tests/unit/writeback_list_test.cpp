/*
 * Runs ParseWriteBackList over a table of setting values and checks its result, both flags and the
 * reported bad word. Words match in either case with blanks around them trimmed, and a single
 * unknown word rejects the entire list.
 */
#include "door/app/writeback_list.h"

#include <gtest/gtest.h>

namespace {

struct ListCase {
    const char* value;  // nullptr: the variable is not set
    bool ok;
    bool doorSys;
    bool modUser;
    const char* badWord;
};

TEST(WriteBackListTest, ReadsTheListAsTheSysopWroteIt) {
    const ListCase cases[] = {
        {nullptr, true, true, false, ""},
        {"", true, true, false, ""},
        {"  ", true, true, false, ""},
        {",, ,", true, true, false, ""},
        {"doorsys", true, true, false, ""},
        {"moduser", true, false, true, ""},
        {"doorsys,moduser", true, true, true, ""},
        {" MODUSER , DoorSys ", true, true, true, ""},
        {"moduser,,moduser", true, false, true, ""},
        {"\tmoduser\t", true, false, true, ""},
        {"modsuer", false, true, false, "modsuer"},
        {"doorsys,mod user", false, true, false, "mod user"},
        {"doorsys;moduser", false, true, false, "doorsys;moduser"},
        {"door.sys", false, true, false, "door.sys"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        WriteBackList list;
        // Both flags start opposite to the defaults, so a row expecting doorSys true and modUser
        // false passes only if the parser writes both, even when it returns false.
        list.doorSys = false;
        list.modUser = true;
        std::string bad;
        EXPECT_EQ(ParseWriteBackList(c.value, list, bad), c.ok);
        EXPECT_EQ(list.doorSys, c.doorSys);
        EXPECT_EQ(list.modUser, c.modUser);
        EXPECT_EQ(bad, c.badWord);
    }
}

}  // namespace
