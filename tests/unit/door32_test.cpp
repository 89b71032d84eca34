#include "door/runtime/door32.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "door/app/sysop_control.h"
#include "door/app/write_back.h"
#include "door/runtime/caller_info.h"
#include "door/runtime/door_config.h"
#include "door/runtime/door_exit.h"
#include "door/serial/serial_layers.h"
#include "test_support.h"
#include "tests/support/door_state.h"

namespace {

struct Door32Test : FreshDoorState, ::testing::Test {
    TempDir dir;
    FakeConsoleBackend screen;
    int openFd = -1;
    int savedStdin = -1;
    int stdinPipe[2] = {-1, -1};
    void SetUp() override {
        // Standard input as a board leaves it with no caller on it, unless a case says otherwise.
        savedStdin = dup(0);
        StdinFrom(open("/dev/null", O_RDONLY));
        ConsoleUseBackend(&screen);
        unsetenv("TAVRIN_LINE");
        doorConfig.dropFilePath = dir / "bbs/";
        openFd = open("/dev/null", O_RDWR);
    }
    // The caller on standard input: a pipe, as a board that pumps the connection gives it.
    void StdinFrom(int fd) {
        dup2(fd, 0);
        close(fd);
    }
    void StdinPipe() {
        ASSERT_EQ(pipe(stdinPipe), 0);
        StdinFrom(stdinPipe[0]);
    }
    void TearDown() override {
        dup2(savedStdin, 0);
        close(savedStdin);
        if (stdinPipe[1] >= 0) close(stdinPipe[1]);
        close(openFd);
        unsetenv("TAVRIN_LINE");
        ConsoleUseBackend(nullptr);
    }
    // The eleven lines, with CR LF unless told otherwise.
    void Write(int type, const std::string& handle, const std::string& level = "20",
               const std::string& emulation = "1", const std::string& end = "\r\n") {
        std::string lines[] = {std::to_string(type),
                               handle,
                               "38400",
                               "Board 1.0",
                               "17",
                               "John Caller",
                               "Johnny",
                               level,
                               "45",
                               emulation,
                               "1"};
        std::string bytes;
        for (const std::string& l : lines) bytes += l + end;
        WriteFile(dir / "bbs/DOOR32.SYS", bytes);
    }
    std::string Read() {
        try {
            ReadDoor32Sys();
        } catch (const DoorExitRequest& e) {
            EXPECT_EQ(e.code, 0);
            return DoorLastLocalMessage();
        }
        return "";
    }
    std::string Path() const { return doorConfig.dropFilePath; }
    std::string Fd() const { return std::to_string(openFd); }
};

TEST_F(Door32Test, TelnetCallerFields) {
    Write(2, Fd());
    ASSERT_EQ(Read(), "");
    const CallerInfo& c = callerInfo;
    EXPECT_EQ(c.userName, "John Caller");
    EXPECT_EQ(c.userAlias, "Johnny");
    // The file carries neither a phone number nor a COM port, so these stay empty and 0.
    EXPECT_EQ(c.userPhone, "");
    EXPECT_EQ(c.securityLevel, 20);
    EXPECT_EQ(c.minutesLeft, 45);
    EXPECT_TRUE(c.ansiGraphics);
    EXPECT_EQ(c.baudRate, 38400);
    EXPECT_EQ(c.comPort, 0);
    EXPECT_TRUE(door32Info.used);
    EXPECT_EQ(SerialDropFileLine(), "telnet:fd:" + Fd());
    EXPECT_EQ(SerialDropFileLineLabel(), "DOOR32.SYS comm handle");
}

TEST_F(Door32Test, CommTypesAndEmulations) {
    StdinPipe();
    struct Case {
        int type;
        std::string emulation;
        std::string line;  // FD stands for the open descriptor
        bool remote;
        bool ansi;
    } cases[] = {
        {0, "1", "stdio", true, true},        {1, "0", "fd:FD", true, false},
        {2, "2", "telnet:fd:FD", true, true}, {2, "4", "telnet:fd:FD", true, true},
        {2, "", "telnet:fd:FD", true, false},
    };
    for (const Case& c : cases) {
        callerInfo = CallerInfo{};
        Write(c.type, Fd(), "20", c.emulation);
        ASSERT_EQ(Read(), "") << c.type;
        std::string line = c.line;
        if (size_t at = line.find("FD"); at != std::string::npos) line.replace(at, 2, Fd());
        EXPECT_EQ(SerialDropFileLine(), line) << c.type;
        EXPECT_EQ(callerInfo.baudRate != 0, c.remote) << c.type;
        EXPECT_EQ(callerInfo.ansiGraphics, c.ansi) << c.type << " " << c.emulation;
    }
}

TEST_F(Door32Test, WhatRealBoardsWrite) {
    // LF line ends, blanks after numbers and names, no final line end.
    WriteFile(dir / "bbs/door32.sys", "2\n" + Fd() +
                                          " \n0\nSome BBS v1\n  3\nJane Doe  \nJD \n 55 \n"
                                          "3600\n1 \n2");
    // The file name is in lower case here and must be found as well.
    ASSERT_EQ(Read(), "");
    EXPECT_EQ(callerInfo.userName, "Jane Doe");
    EXPECT_EQ(callerInfo.userAlias, "JD");
    EXPECT_EQ(callerInfo.securityLevel, 55);
    // Minutes, as the format says, even from a board that meant seconds.
    EXPECT_EQ(callerInfo.minutesLeft, 3600);
    // A rate of 0 on a connection still makes the caller remote.
    EXPECT_EQ(callerInfo.baudRate, 38400);
}

TEST_F(Door32Test, FailureMessages) {
    // Nothing has been written yet, so this has to come before the first Write().
    EXPECT_EQ(Read(), "\xFE ERROR: " + Path() + "DOOR32.SYS not found!");
    // A level that is not a number makes the whole file unreadable, with no fallback value.
    Write(2, Fd(), "twenty");
    EXPECT_EQ(Read(), "\xFE ERROR reading from file: " + Path() + "DOOR32.SYS!");
    // A handle beyond 32 bits names no descriptor; a handle with letters is no number at all.
    Write(2, "99999999999");
    EXPECT_EQ(Read(),
              "\xFE ERROR: Unable to open DOOR32.SYS comm handle 99999999999: not a descriptor");
    Write(2, "12ab");
    EXPECT_EQ(Read(), "\xFE ERROR reading from file: " + Path() + "DOOR32.SYS!");
    // The handle is good here, so the unknown type alone causes the stop.
    Write(7, Fd());
    EXPECT_EQ(Read(), "\xFE ERROR: Unknown comm type 7 in " + Path() + "DOOR32.SYS!");
}

TEST_F(Door32Test, HandleThatIsNoOpenDescriptor) {
    int closed = dup(openFd);
    close(closed);
    const std::pair<std::string, std::string> cases[] = {
        {"-1", "-1: not a descriptor"},
        {"2000000000", "2000000000: not a descriptor"},
        {std::to_string(closed), std::to_string(closed) + ": Bad file descriptor"},
    };
    for (const auto& [handle, tail] : cases) {
        Write(2, handle);
        EXPECT_EQ(Read(), "\xFE ERROR: Unable to open DOOR32.SYS comm handle " + tail) << handle;
        EXPECT_EQ(SerialDropFileLine(), "") << handle;
    }
    // Standard input that can be the caller makes a missing handle no failure.
    StdinPipe();
    Write(0, "-1");
    EXPECT_EQ(Read(), "");
    EXPECT_EQ(SerialDropFileLine(), "stdio");
    EXPECT_EQ(callerInfo.baudRate, 38400);
    // Nor is a handle looked at that TAVRIN_LINE stands in for.
    StdinFrom(open("/dev/null", O_RDONLY));
    setenv("TAVRIN_LINE", "stdio", 1);
    Write(2, "-1");
    EXPECT_EQ(Read(), "");
    EXPECT_EQ(SerialDropFileLine(), "");
    EXPECT_NE(callerInfo.baudRate, 0);
}

TEST(Door32LineName, ByCommType) {
    EXPECT_EQ(Door32LineName(0, 5), "");
    EXPECT_EQ(Door32LineName(1, 5), "fd:5");
    EXPECT_EQ(Door32LineName(2, 12), "telnet:fd:12");
}

TEST_F(Door32Test, WriteBackGoesToDoorSysBeside) {
    doorCfgLines[2] = dir / "bbs/";
    callerLog = dir / "bbs/callers.log";
    WriteFile(callerLog, "");
    sysopControl.runsTriBbs = "Y";
    callerInfo.securityLevel = 30;
    callerInfo.minutesLeft = 45;
    door32Info.used = true;
    WriteFile(dir / "bbs/DOOR.SYS", CrLfLines({"COM0", "0"}));
    WriteBackDropFile();
    EXPECT_EQ(ReadFile(dir / "bbs/DOOR.SYS"),
              DropFileWithLevelAndMinutes(CrLfLines({"COM0", "0"}), 30, 45));
    EXPECT_EQ(ReadFile(callerLog), "");

    // Without one the door says so, on the local screen and in the caller log, and goes on.
    std::filesystem::remove(dir / "bbs/DOOR.SYS");
    WriteBackDropFile();
    EXPECT_EQ(DoorLastLocalMessage(),
              "\xFE No DOOR.SYS beside DOOR32.SYS: the security level was not written back.");
    EXPECT_EQ(ReadFile(callerLog),
              "No DOOR.SYS beside DOOR32.SYS: security level not written back.\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "bbs/DOOR.SYS"));

    // Where the level has another way to the board, the missing DOOR.SYS is no news.
    WriteFile(callerLog, "");
    DoorLocalMessage("");
    EXPECT_FALSE(WriteBackDropFile(false));
    EXPECT_EQ(DoorLastLocalMessage(), "");
    EXPECT_EQ(ReadFile(callerLog), "");
    WriteFile(callerLog, "No DOOR.SYS beside DOOR32.SYS: security level not written back.\r\n");

    // A drop-file directory that has gone is the failure stop, as for any board.
    doorCfgLines[2] = dir / "gone/";
    int code = -1;
    try {
        WriteBackDropFile();
    } catch (const DoorExitRequest& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 3);
    EXPECT_EQ(ReadFile(callerLog),
              "No DOOR.SYS beside DOOR32.SYS: security level not written back.\r\n");
}

}  // namespace
