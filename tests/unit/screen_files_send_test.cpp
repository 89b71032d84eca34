// How a screen file's bytes are grouped into sends: a quarter of a second of line time a block,
// more on a line that takes blocks much faster than its rate; the bytes are the same either way.
#include <gtest/gtest.h>

#include <algorithm>

#include "door/term/screen_files.h"
#include "tests/unit/door_term_fixture.h"

namespace {

struct ScreenFileSendTest : DoorTermTest {
    TempDir dir;
    std::string wire;
    std::string lines[3];  // the wire for lines 1-24, 25-48 and the rest

    // A file of about `size` bytes and what DoorWriteLn sends for it in grey on black.
    void MakeFile(size_t size) {
        const std::string grey = "\x1B[0;37;40m";
        std::string content;
        for (int i = 0; content.size() < size; ++i) {
            std::string line = "\x1B[1;3" + std::to_string(i % 8) + "m" +
                               std::string(60 + i % 40, static_cast<char>('!' + i % 90));
            content += line + "\r\n";
            // The line leaves bright colour i % 8 in effect; the line end restores it.
            static const char* const kRestore[8] = {";30", ";31", ";32", ";33",
                                                    ";34", ";35", ";36", ";37"};
            std::string sent = line + grey + "\r\n" + "\x1B[0;1" + kRestore[i % 8] + ";40m";
            wire += sent;
            lines[std::min(i / 24, 2)] += sent;
        }
        WriteFile(dir / "big.scr", content);
    }
};

TEST_F(ScreenFileSendTest, SlowLineGetsQuarterSecondBlocks) {
    ConnectCaller(38400);  // 3840 bytes a second: blocks of 960
    MakeFile(100000);
    caller.line->writes = 0;
    DoorShowFile("big.scr", false);  // every look at the clock moves it on: sends look slow
    EXPECT_EQ(caller.Received(), wire);
    // A block goes once it reaches 960 bytes; one line end more is at most about 200 bytes.
    EXPECT_GE(caller.line->writes, static_cast<int>(wire.size() / 1200));
    EXPECT_LE(caller.line->writes, static_cast<int>(wire.size() / 960) + 1);
}

TEST_F(ScreenFileSendTest, FastLineGetsBiggerBlocks) {
    ConnectCaller(38400);
    clock.stepPerLookMs = 0;  // every send is done in no time
    MakeFile(200000);
    caller.line->writes = 0;
    DoorShowFile("big.scr", false);
    EXPECT_EQ(caller.Received(), wire);
    // 960, 1920, 3840, 7680 and 15360, then pieces of 8 KiB as they are worked out.
    EXPECT_LE(caller.line->writes, static_cast<int>(wire.size() / 8192) + 6);
    EXPECT_GE(caller.line->writes, static_cast<int>(wire.size() / (8192 + 200)));
}

TEST_F(ScreenFileSendTest, PagePromptComesAfterTheLinesBeforeIt) {
    ConnectCaller(38400);
    clock.stepPerLookMs = 0;
    MakeFile(6000);  // about 60 lines: one prompt after line 24, one after line 48
    remoteKeysAt[1] = "\r";
    remoteKeysAt[2] = "S";
    DoorShowFile("big.scr", true);
    const std::string prompt = "<S>top, <N>onstop, <ENTER> to continue";
    std::string erase;
    for (size_t i = 0; i < prompt.size(); ++i) erase += "\b \b";
    // Line 24 (i = 23) and line 48 (i = 47) both leave bright grey, colour 7, in effect.
    const std::string shown = "\x1B[0;1;37;40m" + prompt + "\x1B[0;1;37;40m";
    EXPECT_EQ(caller.Received(), lines[0] + shown + erase + lines[1] + shown);
}

}  // namespace
