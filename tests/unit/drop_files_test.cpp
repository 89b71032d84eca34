#include "door/runtime/drop_files.h"

#include <gtest/gtest.h>

#include "door/runtime/caller_info.h"
#include "door/runtime/door_config.h"
#include "door/runtime/door_exit.h"
#include "test_support.h"
#include "tests/support/door_state.h"

namespace {

// Lines numbered from 1; the rest empty.
std::string Numbered(int count, std::initializer_list<std::pair<int, std::string>> set) {
    std::vector<std::string> lines(count);
    for (auto& [n, v] : set) lines[n - 1] = v;
    std::string bytes;
    for (auto& l : lines) bytes += l + "\r\n";
    return bytes;
}

struct DropFileTest : FreshDoorState, ::testing::Test {
    TempDir dir;
    void SetUp() override {
        ConsoleUseBackend(nullptr);
        doorConfig.dropFilePath = dir / "bbs/";
    }
    std::string Read(void (*reader)()) {
        try {
            reader();
        } catch (const DoorExitRequest& e) {
            EXPECT_EQ(e.code, 0);
            return DoorLastLocalMessage();
        }
        return "";
    }
    std::string Path() const { return doorConfig.dropFilePath; }
};

TEST_F(DropFileTest, DoorSysFields) {
    WriteFile(dir / "bbs/Door.Sys", Numbered(52, {{1, "COM2"},
                                                  {2, "14400"},
                                                  {4, "1"},
                                                  {10, "Jane Doe"},
                                                  {12, "555-1234"},
                                                  {15, "-3"},
                                                  {19, "45"},
                                                  {20, "GR"},
                                                  {36, "JD"},
                                                  {37, "x"}}));
    ASSERT_EQ(Read(ReadDoorSys), "");
    const CallerInfo& c = callerInfo;
    EXPECT_EQ(c.comPort, 2);
    EXPECT_EQ(c.baudRate, 14400);
    EXPECT_EQ(c.userName, "Jane Doe");
    EXPECT_EQ(c.userPhone, "555-1234");
    EXPECT_EQ(c.securityLevel, -3);
    EXPECT_EQ(c.minutesLeft, 45);
    EXPECT_TRUE(c.ansiGraphics);
    EXPECT_EQ(c.userAlias, "JD");
}

TEST_F(DropFileTest, DoorSysEdgeCases) {
    struct Case {
        std::string bytes;
        int16_t port;
        int32_t rate;
        bool ansi;
        std::string alias;
        int32_t portZeroRate = 0;
    } cases[] = {
        {Numbered(38, {{1, "COM0"}, {2, "fast"}, {4, "1"}, {20, "GR"}}), 0, 0, true, ""},
        {Numbered(38, {{1, "COM0"}, {2, "19200"}, {4, "1"}, {20, "GR"}}), 0, 0, true, "", 19200},
        {Numbered(38, {{1, "COM2"}, {2, "0"}, {4, "1"}, {20, "gr"}}), 2, 0, false, ""},
        {Numbered(38, {{1, "COM10"}, {2, "2400"}, {4, "1"}, {20, "GR "}}), 1, 2400, false, ""},
        {Numbered(20, {{1, "COM1"}, {2, "2400"}, {4, "1"}, {20, "GR"}}), 1, 2400, true, ""},
        {Numbered(38, {{1, "CO"}, {2, "2400"}, {4, "1"}, {36, "Al"}}), 0, 0, false, "Al", 2400},
        // A board that writes Linux line ends.
        {"COM3\n9600\n\n1\n\n\n\n\n\nLinux Caller\n\n\n\n\n30\n\n\n\n25\nGR\n", 3, 9600, true, ""},
    };
    for (const Case& c : cases) {
        callerInfo = CallerInfo{};
        WriteFile(dir / "bbs/DOOR.SYS", c.bytes);
        ASSERT_EQ(Read(ReadDoorSys), "") << c.bytes;
        EXPECT_EQ(callerInfo.comPort, c.port) << c.bytes;
        EXPECT_EQ(callerInfo.baudRate, c.rate) << c.bytes;
        EXPECT_EQ(callerInfo.ansiGraphics, c.ansi) << c.bytes;
        EXPECT_EQ(callerInfo.userAlias, c.alias) << c.bytes;
        EXPECT_EQ(callerInfo.portZeroRate, c.portZeroRate) << c.bytes;
    }
    EXPECT_EQ(callerInfo.userName, "Linux Caller");
    EXPECT_EQ(callerInfo.securityLevel, 30);
}

TEST_F(DropFileTest, FailureMessages) {
    EXPECT_EQ(Read(ReadDoorSys), "\xFE ERROR: " + Path() + "DOOR.SYS not found!");
    EXPECT_EQ(Read(ReadDorinfoDef), "\xFE ERROR: " + Path() + "DORINFO1.DEF not found!");
    EXPECT_EQ(Read(ReadChainTxt), "\xFE ERROR: " + Path() + "CHAIN.TXT not found!");

    WriteFile(dir / "bbs/DOOR.SYS", Numbered(38, {{1, "COM1"}, {2, "2400"}, {4, "A"}}));
    EXPECT_EQ(Read(ReadDoorSys), "\xFE ERROR: Could not read from file: " + Path() + "DOOR.SYS");
    WriteFile(dir / "bbs/DORINFO1.DEF", Numbered(12, {{4, "COM1"}, {5, "2400,N,8,1"}}));
    EXPECT_EQ(Read(ReadDorinfoDef), "\xFE ERROR reading from file: " + Path() + "DORINFO1.DEF");
    WriteFile(dir / "bbs/chain.txt", Numbered(21, {{11, "ten"}}));
    EXPECT_EQ(Read(ReadChainTxt), "\xFE ERROR reading from file: " + Path() + "CHAIN.TXT!");

    // A file that opens but fails under the read (the first page of a process's memory is
    // never mapped) is a read failure, not an open failure.
    std::filesystem::remove(dir / "bbs/DOOR.SYS");
    std::filesystem::create_symlink("/proc/self/mem", dir / "bbs/DOOR.SYS");
    EXPECT_EQ(Read(ReadDoorSys), "\xFE ERROR: Could not read from file: " + Path() + "DOOR.SYS");

    // A directory where the file should be cannot be read as one.
    std::filesystem::remove(dir / "bbs/DOOR.SYS");
    std::filesystem::create_directories(dir / "bbs/DOOR.SYS");
    EXPECT_EQ(Read(ReadDoorSys), "\xFE ERROR: " + Path() + "DOOR.SYS not found!");
}

TEST_F(DropFileTest, DorinfoDefFields) {
    WriteFile(dir / "bbs/dorinfo1.def", Numbered(13, {{4, "COM2"},
                                                      {5, "9600 BAUD,N,8,1"},
                                                      {7, "JOHN"},
                                                      {8, "DOE"},
                                                      {10, "1"},
                                                      {11, "25"},
                                                      {12, "33"}}));
    ASSERT_EQ(Read(ReadDorinfoDef), "");
    EXPECT_EQ(callerInfo.userName, "JOHN DOE");
    EXPECT_EQ(callerInfo.userAlias, "JOHN DOE");
    EXPECT_EQ(callerInfo.comPort, 2);
    EXPECT_EQ(callerInfo.baudRate, 9600);
    EXPECT_TRUE(callerInfo.ansiGraphics);
    EXPECT_EQ(callerInfo.securityLevel, 25);
    EXPECT_EQ(callerInfo.minutesLeft, 33);
    EXPECT_EQ(callerInfo.userPhone, "");

    WriteFile(dir / "bbs/dorinfo1.def", Numbered(12, {{5, "0"}}));
    callerInfo = CallerInfo{};
    ASSERT_EQ(Read(ReadDorinfoDef), "");
    EXPECT_EQ(callerInfo.userName, " ");
    EXPECT_FALSE(callerInfo.ansiGraphics);
}

TEST_F(DropFileTest, ChainTxtFields) {
    struct Case {
        std::string seconds;
        int16_t minutes;
    } cases[] = {{"659", 10}, {"59", 0}, {"-61", -1}};
    for (const Case& c : cases) {
        WriteFile(dir / "bbs/CHAIN.TXT", Numbered(21, {{2, "Handle"},
                                                       {3, "Full Name"},
                                                       {11, "50"},
                                                       {14, "1"},
                                                       {16, c.seconds},
                                                       {20, "0"},
                                                       {21, "1"}}));
        callerInfo = CallerInfo{};
        ASSERT_EQ(Read(ReadChainTxt), "");
        EXPECT_EQ(callerInfo.minutesLeft, c.minutes) << c.seconds;
    }
    EXPECT_EQ(callerInfo.userAlias, "Handle");
    EXPECT_EQ(callerInfo.userName, "Full Name");
    EXPECT_EQ(callerInfo.securityLevel, 50);
    EXPECT_TRUE(callerInfo.ansiGraphics);
    EXPECT_EQ(callerInfo.baudRate, 0);
    EXPECT_EQ(callerInfo.comPort, 1);
}

}  // namespace
