/*
 * Feeds a sysop control file, built in memory as thirteen lines, to the parser and checks the
 * fields and the error code it returns. The cases vary one line or the number of lines, to pin
 * down how numbers are read and what missing lines give. A separate test writes a door
 * configuration file and reads its lines through the global argument list.
 */
#include "door/app/sysop_control.h"

#include <gtest/gtest.h>

#include "door/runtime/door_config.h"
#include "test_support.h"

namespace {

std::string Ctl(std::vector<std::string> lines) {
    std::string bytes;
    for (auto& l : lines) bytes += l + "\r\n";
    return bytes;
}

const std::vector<std::string> kLines = {"Sam Sysop", "y", "Y",  "20", "30", "none", "Y",
                                         "N",         "N", "Y ", "n",  "Y",  "15"};

TEST(SysopControl, TextLinesAreTakenWholeAndNumbersAfterBlanks) {
    SysopControl c;
    std::vector<std::string> lines = kLines;
    // Blanks before the number are skipped and the next blank ends it, so this reads as 20.
    // Without that blank, as in "20x", it is error 106.
    lines[3] = " 20 and a word";
    ASSERT_EQ(ParseSysopControl(Ctl(lines), c), 0);
    EXPECT_EQ(c.sysopName, "Sam Sysop");
    EXPECT_EQ(c.allowComments, "y");
    EXPECT_EQ(c.newUserLevel, 20);
    EXPECT_EQ(c.visitingSysopLevel, 30);
    EXPECT_EQ(c.newUserPassword, "none");
    EXPECT_EQ(c.runsTriBbs, "Y ");
    EXPECT_EQ(c.useSysdefForm, "n");
    EXPECT_EQ(c.visitingSysopMinutes, 15);
}

// A control byte after the digits ends the number, but one in front of them is an error.
TEST(SysopControl, ShortFilesAndBadNumbers) {
    struct Case {
        int line;  // 1-based line to change, 0 for none
        std::string value;
        size_t keep;  // lines kept
        int error;
    } cases[] = {
        {0, "", 12, 0},  // twelve lines: the minutes are 0
        {4, "twenty", 13, 106},
        {4, "20x", 13, 106},
        {13, "5min", 13, 106},
        {4, "", 13, 0},  // an empty number line counts as 0
        {13, "15\x01", 13, 0},
        {13,
         "\x01"
         "15",
         13, 106},
    };
    for (const Case& k : cases) {
        std::vector<std::string> lines(kLines.begin(),
                                       kLines.begin() + static_cast<std::ptrdiff_t>(k.keep));
        if (k.line) lines[k.line - 1] = k.value;
        SysopControl c;
        EXPECT_EQ(ParseSysopControl(Ctl(lines), c), k.error) << k.line << k.value;
        if (!k.error) {
            EXPECT_EQ(c.visitingSysopMinutes, k.keep == 13 ? 15 : 0);
        }
    }
    SysopControl lf;
    ASSERT_EQ(ParseSysopControl("Sam\nY\nY\n20\n", lf), 0);
    EXPECT_EQ(lf.newUserLevel, 20);
    EXPECT_EQ(lf.newUserPassword, "");
}

}  // namespace

namespace {

TEST(DoorCfgLines, ComeFromTheFileTheDoorWasStartedWith) {
    TempDir dir;
    WriteFile(dir / "node2.cfg", "GAP\r\n/bbs/node2/\r\nBoard\r\nSysop\r\n0\r\n");
    doorArgs = {dir / "node2.cfg"};
    ReadDoorCfgLines();
    // The lines are numbered from 1, and their CR LF is gone.
    EXPECT_EQ(doorCfgLines[1], "GAP");
    EXPECT_EQ(doorCfgLines[2], "/bbs/node2/");
    EXPECT_EQ(doorCfgLines[5], "0");
    // The argument list is global, so it is emptied for the tests that follow.
    doorArgs.clear();
}

}  // namespace
