/*
 * Checks how LoadDoorConfig turns the command line, the configuration file and a board's drop file
 * into doorConfig and callerInfo. Each test writes its files to a temporary directory and calls
 * Load, which hands back the failure message or an empty string. Local logons read the caller's
 * name from the fake keyboard instead of a drop file. The results land in globals, so the fixture
 * resets them before each test.
 */
#include "door/runtime/door_config.h"

#include <gtest/gtest.h>

#include "door/runtime/caller_info.h"
#include "door/runtime/door_exit.h"
#include "test_support.h"

namespace {

struct DoorConfigTest : ::testing::Test {
    TempDir dir;
    FakeConsoleBackend keyboard;
    void SetUp() override {
        ConsoleUseBackend(&keyboard);
        callerInfo = CallerInfo{};
        doorConfig = DoorConfig{};
    }
    // The keyboard is a member of the fixture, so the console must let go of it before it is
    // destroyed.
    void TearDown() override { ConsoleUseBackend(nullptr); }
    // Runs LoadDoorConfig; returns the failure message, or "" when it went through.
    std::string Load(std::vector<std::string> args) {
        doorArgs = std::move(args);
        try {
            LoadDoorConfig();
        } catch (const DoorExitRequest& e) {
            // A configuration failure leaves with code 0, so only the message tells what went
            // wrong.
            EXPECT_EQ(e.code, 0);
            return DoorLastLocalMessage();
        }
        return "";
    }
    void DoorSys(const std::string& dir, std::initializer_list<std::pair<int, std::string>> lines) {
        std::vector<std::string> all(38);
        all[0] = "COM1";
        all[1] = "2400";
        all[3] = "1";
        for (auto& [n, v] : lines) all[n - 1] = v;
        std::string bytes;
        for (auto& l : all) bytes += l + "\r\n";
        WriteFile(dir, bytes);
    }
};

TEST_F(DoorConfigTest, CommandLineAndConfigurationFailures) {
    EXPECT_EQ(Load({}), "\xFE ERROR: Config file name not specified on command line!");
    EXPECT_EQ(Load({"missing.cfg"}), "\xFE ERROR: Unable to open file 'missing.cfg'!");
    WriteFile(dir / "bad.cfg", CrLfLines({"GAP", "bbs", "Board", "Sysop", "19,200"}));
    EXPECT_EQ(Load({"bad.cfg"}), "\xFE Error in configuration file 'bad.cfg'!");
    // The blank after GAP is kept and makes the type invalid, while the lower-case qbbs below is
    // reported in capitals.
    WriteFile(dir / "door.cfg", CrLfLines({"GAP ", "bbs", "Board", "Sysop", "0"}));
    EXPECT_EQ(Load({"door.cfg"}), "\xFE Error in configuration--invalid BBS type 'GAP '!");
    WriteFile(dir / "door.cfg", CrLfLines({"qbbs", "bbs", "Board", "Sysop", "0"}));
    EXPECT_EQ(Load({"door.cfg"}), "\xFE Error in configuration--invalid BBS type 'QBBS'!");
}

TEST_F(DoorConfigTest, KeywordInAnyCaseAndPathGetsASeparator) {
    // Text after a blank does not spoil the rate, so "19200 bps" reads as 19200, whereas "19,200"
    // in the test above is an error.
    WriteFile(dir / "door.cfg", CrLfLines({"gap", dir / "BBS", "Board", "Sysop", "19200 bps"}));
    DoorSys(dir / "bbs/door.sys", {{10, "Jane Doe"}});
    EXPECT_EQ(Load({"DOOR.CFG"}), "");  // names match whatever their case
    EXPECT_EQ(doorConfig.dropFilePath, dir / "BBS/");
    EXPECT_EQ(doorConfig.lockedBaudRate, 19200);
    EXPECT_EQ(callerInfo.userName, "Jane Doe");
    EXPECT_EQ(ConsoleRowText(ConsoleWhereY() - 1).substr(0, 31),
              "\xFE Serial port locked at: 19200 ");
}

TEST_F(DoorConfigTest, FourLineConfigHasNoLockedRateAndEmptyPathIsRoot) {
    WriteFile(dir / "door.cfg", "WWIV\r\n\r\nBoard\r\nSysop\r\n");
    std::string message = Load({"door.cfg"});
    EXPECT_EQ(doorConfig.lockedBaudRate, 0);
    EXPECT_EQ(doorConfig.dropFilePath, "/");
    EXPECT_EQ(message, "\xFE ERROR: /CHAIN.TXT not found!");
}

TEST_F(DoorConfigTest, LocalLogonAsksAgainForAnEmptyName) {
    WriteFile(dir / "door.cfg", CrLfLines({"anything at all", "", "Board", "Sysop", "38400"}));
    // The first Enter gives an empty name and brings the prompt back on row 3. Then two blanks
    // less one backspace leave a single blank, which counts as part of the name " Sam Local".
    keyboard.Type("\r  \bSam Local\r");
    EXPECT_EQ(Load({"door.cfg", "/l"}), "");
    EXPECT_EQ(callerInfo.userName, " Sam Local");
    EXPECT_EQ(callerInfo.baudRate, 0);
    EXPECT_EQ(callerInfo.minutesLeft, 60);
    EXPECT_TRUE(callerInfo.ansiGraphics);
    EXPECT_EQ(doorConfig.dropFilePath, "");  // not touched by a local logon
    EXPECT_EQ(ConsoleRowText(1).substr(0, 14), "\xFE Local Logon ");
    EXPECT_EQ(ConsoleRowText(2).substr(0, 27), "\xFE Please enter your name:  ");
    EXPECT_EQ(ConsoleRowText(3).substr(0, 38), "\xFE Please enter your name:  Sam Local  ");
}

TEST_F(DoorConfigTest, LocalLogonWithoutAKeyboardFailsInsteadOfWaiting) {
    WriteFile(dir / "door.cfg", CrLfLines({"GAP", "", "Board", "Sysop", "38400"}));
    // Takes away the keyboard that SetUp installed, so nobody could answer the name prompt.
    ConsoleUseBackend(nullptr);
    EXPECT_EQ(Load({"door.cfg", "/L"}), "\xFE ERROR: No local keyboard for a local logon!");
}

TEST_F(DoorConfigTest, LocalLogonStillNeedsAValidRateLine) {
    WriteFile(dir / "door.cfg", CrLfLines({"GAP", "", "Board", "Sysop", "fast"}));
    EXPECT_EQ(Load({"door.cfg", "/L"}), "\xFE Error in configuration file 'door.cfg'!");
}

TEST(UpperCase, OnlyAsciiLettersChange) {
    EXPECT_EQ(UpperCase("c:\\bbs\\\x84x"), "C:\\BBS\\\x84X");
}

TEST(DropFileDirectory, AddsASeparatorOnlyWhenThereIsNone) {
    // A backslash at the end counts as a separator too, but the one added is a forward slash, so
    // "C:\\BBS" becomes "C:\\BBS/".
    const std::pair<const char*, const char*> cases[] = {
        {"/srv/bbs/node1", "/srv/bbs/node1/"},
        {"/srv/bbs/node1/", "/srv/bbs/node1/"},
        {"C:\\BBS\\", "C:\\BBS\\"},
        {"C:\\BBS", "C:\\BBS/"},
        {"node1", "node1/"},
        {"", "/"},
    };
    for (const auto& [line2, dir] : cases) EXPECT_EQ(DropFileDirectory(line2), dir) << line2;
}

}  // namespace
