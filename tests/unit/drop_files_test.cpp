/*
 * Tests the readers of DOOR.SYS, DORINFO1.DEF and CHAIN.TXT, which turn numbered text lines into
 * the global callerInfo. A test writes a file, mostly built by Numbered, into the bbs directory
 * that doorConfig points to, runs a reader through Read, and compares the caller record or the
 * message left by a failure. SetUp clears both globals once per test, so the loops clear
 * callerInfo themselves before each case. The tables set the loose forms that are accepted, such
 * as bare port numbers and seconds with a fraction, against those that must fail.
 */
#include "door/runtime/drop_files.h"

#include <gtest/gtest.h>

#include "door/runtime/caller_info.h"
#include "door/runtime/door_config.h"
#include "door/runtime/door_exit.h"
#include "test_support.h"

namespace {

// Lines numbered from 1; the rest empty.
std::string Numbered(int count, std::initializer_list<std::pair<int, std::string>> set) {
    std::vector<std::string> lines(count);
    // Each n must lie between 1 and count, because the index is not checked. Raise the count when
    // a test needs a later line.
    for (auto& [n, v] : set) lines[n - 1] = v;
    std::string bytes;
    for (auto& l : lines) bytes += l + "\r\n";
    return bytes;
}

struct DropFileTest : ::testing::Test {
    TempDir dir;
    void SetUp() override {
        ConsoleUseBackend(nullptr);
        callerInfo = CallerInfo{};
        doorConfig = DoorConfig{};
        // The slash at the end stays in the path, so Path() + "DOOR.SYS" is the full name as the
        // messages show it.
        doorConfig.dropFilePath = dir / "bbs/";
    }
    // Returns "" when the reader came back, else its message. No console backend is set in this
    // fixture, so the text comes from DoorLastLocalMessage and not from screen rows.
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
        // The default lets rows with a real port leave this out and still check that portZeroRate
        // stays 0.
        int32_t portZeroRate = 0;
    } cases[] = {
        {Numbered(38, {{1, "COM0"}, {2, "fast"}, {4, "1"}, {20, "GR"}}), 0, 0, true, ""},
        {Numbered(38, {{1, "COM0"}, {2, "19200"}, {4, "1"}, {20, "GR"}}), 0, 0, true, "", 19200},
        {Numbered(38, {{1, "COM2"}, {2, "0"}, {4, "1"}, {20, "gr"}}), 2, 0, false, ""},
        {Numbered(38, {{1, "COM10"}, {2, "2400"}, {4, "1"}, {20, "GR "}}), 1, 2400, true, ""},
        {Numbered(38, {{1, "COM1"}, {2, "2400"}, {4, "1"}, {20, " GR"}}), 1, 2400, false, ""},
        {Numbered(38, {{1, "COM1"}, {2, "2400"}, {4, "1"}, {20, "NG  "}}), 1, 2400, false, ""},
        // A bare port number: that port, whose rate line is then read.
        {Numbered(38, {{1, "1"}, {2, "38400"}, {4, "1"}, {20, "GR"}}), 1, 38400, true, ""},
        {Numbered(38, {{1, "0"}, {2, "38400"}, {4, "1"}, {20, "GR"}}), 0, 0, true, "", 38400},
        {Numbered(38, {{1, "COM1:"}, {2, "38400"}, {4, "1"}, {20, "GR"}}), 1, 38400, true, ""},
        {Numbered(20, {{1, "COM1"}, {2, "2400"}, {4, "1"}, {20, "GR"}}), 1, 2400, true, ""},
        {Numbered(38, {{1, "CO"}, {2, "2400"}, {4, "1"}, {36, "Al"}}), 0, 0, false, "Al", 2400},
        // A board that writes Linux line ends.
        {"COM3\n9600\n\n1\n\n\n\n\n\nLinux Caller\n\n\n\n\n30\n\n\n\n25\nGR\n", 3, 9600, true, ""},
    };
    for (const Case& c : cases) {
        // SetUp ran once for the whole table, so without this a field the reader left alone could
        // pass on the value of the row before.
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
    // The messages are not uniform. A failed read of DOOR.SYS says "Could not read from file:",
    // the other two say "reading from file:", and of the three only the CHAIN.TXT one ends in an
    // exclamation mark. The comparisons are exact, so these differences have to be kept.
    EXPECT_EQ(Read(ReadDoorSys), "\xFE ERROR: " + Path() + "DOOR.SYS not found!");
    EXPECT_EQ(Read(ReadDorinfoDef), "\xFE ERROR: " + Path() + "DORINFO1.DEF not found!");
    EXPECT_EQ(Read(ReadChainTxt), "\xFE ERROR: " + Path() + "CHAIN.TXT not found!");

    WriteFile(dir / "bbs/DOOR.SYS", Numbered(38, {{1, "COM1"}, {2, "2400"}, {4, "A"}}));
    EXPECT_EQ(Read(ReadDoorSys), "\xFE ERROR: Could not read from file: " + Path() + "DOOR.SYS");
    // The rate line fails because a comma follows the digits directly. In "9600 BAUD,N,8,1", which
    // DorinfoDefFields uses, a blank ends the number and the rest is ignored.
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

    // The lines left empty count as 0 or as no text, so the read succeeds. The name is then the
    // joining blank alone.
    WriteFile(dir / "bbs/dorinfo1.def", Numbered(12, {{5, "0"}}));
    callerInfo = CallerInfo{};
    ASSERT_EQ(Read(ReadDorinfoDef), "");
    EXPECT_EQ(callerInfo.userName, " ");
    EXPECT_FALSE(callerInfo.ansiGraphics);
}

TEST_F(DropFileTest, ChainTxtFields) {
    // Minutes are the seconds divided by 60 with the fraction dropped towards zero: 659 gives 10
    // and -61 gives -1. The low 16 bits of 40000 would be -25536 and give -425 instead of 666.
    // 1966079 is the largest count that still fits, as one second more would make 32768 minutes.
    struct Case {
        std::string seconds;
        int16_t minutes;
    } cases[] = {{"659", 10},
                 {"59", 0},
                 {"-61", -1},
                 {"32767", 546},
                 // Long sessions: the minutes, not what 16 bits of the seconds would give.
                 {"40000", 666},
                 {"86400.00", 1440},
                 {"-40000", -666},
                 {"1966079", 32767}};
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
    // The remaining lines are the same in each row, so one check after the loop is enough.
    EXPECT_EQ(callerInfo.userAlias, "Handle");
    EXPECT_EQ(callerInfo.userName, "Full Name");
    EXPECT_EQ(callerInfo.securityLevel, 50);
    EXPECT_TRUE(callerInfo.ansiGraphics);
    EXPECT_EQ(callerInfo.baudRate, 0);
    EXPECT_EQ(callerInfo.comPort, 1);
}

// DORINFO1.DEF as boards write it: the new readings beside the ones around them that stay.
TEST_F(DropFileTest, DorinfoDefReadingsAsBoardsWriteThem) {
    struct Case {
        const char* what;
        std::string port, first, last, graphics;
        int16_t comPort;
        std::string name;
        bool ansi;
    } cases[] = {
        {"first and last name", "COM1", "JOHN", "DOE", "1", 1, "JOHN DOE", true},
        {"a handle alone, line 8 empty", "COM1", "g00r00", "", "1", 1, "g00r00", true},
        {"a handle with a blank in it", "COM1", "Dark Lord", "", "1", 1, "Dark Lord", true},
        {"both names empty", "COM1", "", "", "1", 1, " ", true},
        {"no first name", "COM1", "", "DOE", "1", 1, " DOE", true},
        {"a last name of one blank", "COM1", "JOHN", " ", "1", 1, "JOHN  ", true},
        {"graphics 2: ANSI colour", "COM1", "A", "B", "2", 1, "A B", true},
        {"graphics 1 with blanks after", "COM1", "A", "B", "1  ", 1, "A B", true},
        {"graphics 2 with a blank after", "COM1", "A", "B", "2 ", 1, "A B", true},
        {"graphics 0", "COM1", "A", "B", "0", 1, "A B", false},
        {"graphics 3", "COM1", "A", "B", "3", 1, "A B", false},
        {"graphics with a blank before", "COM1", "A", "B", " 1", 1, "A B", false},
        {"graphics 12", "COM1", "A", "B", "12", 1, "A B", false},
        {"a bare port number", "2", "A", "B", "1", 2, "A B", true},
        {"COM0", "COM0", "A", "B", "1", 0, "A B", true},
        {"a port of two digits", "COM12", "A", "B", "1", 1, "A B", true},
    };
    for (const Case& c : cases) {
        WriteFile(dir / "bbs/DORINFO1.DEF", Numbered(13, {{4, c.port},
                                                          {5, "38400 BAUD,N,8,1"},
                                                          {7, c.first},
                                                          {8, c.last},
                                                          {10, c.graphics},
                                                          {11, "20"},
                                                          {12, "59"},
                                                          {13, "-1"}}));
        callerInfo = CallerInfo{};
        ASSERT_EQ(Read(ReadDorinfoDef), "") << c.what;
        EXPECT_EQ(callerInfo.userName, c.name) << c.what;
        EXPECT_EQ(callerInfo.userAlias, c.name) << c.what;
        EXPECT_EQ(callerInfo.ansiGraphics, c.ansi) << c.what;
        EXPECT_EQ(callerInfo.comPort, c.comPort) << c.what;
        // This holds for the COM0 row too. Unlike DOOR.SYS, this format keeps the rate in baudRate
        // when the port is 0.
        EXPECT_EQ(callerInfo.baudRate, 38400) << c.what;
        EXPECT_EQ(callerInfo.securityLevel, 20) << c.what;
        EXPECT_EQ(callerInfo.minutesLeft, 59) << c.what;
    }
}

// CHAIN.TXT as boards write it: seconds with a fraction, KB for a local logon, padded flags.
TEST_F(DropFileTest, ChainTxtReadingsAsBoardsWriteThem) {
    // Seconds may have a fraction, but need digits on both sides of the point, so "3600." and
    // ".50" fail; text may follow after a blank. The fraction is dropped: 2225.78 is 2225 / 60, so
    // 37. The rate takes no fraction, and its one accepted word is KB in capitals, with blanks
    // around it allowed, which gives 0.
    struct Case {
        std::string seconds, rate, ansi;
        int16_t minutes;
        int32_t baud;
        bool ansiGraphics;
        // Rows that set this are checked for the message alone, so their minutes, baud and colour
        // values are mere fillers.
        bool fails = false;
    } cases[] = {
        {"    2700.00", "38400", "1", 45, 38400, true},
        {"2225.78", "2400", "1", 37, 2400, true},
        {"16097.00", "2400", "1", 268, 2400, true},
        {"59.99", "2400", "1", 0, 2400, true},
        {"-120.5", "2400", "1", -2, 2400, true},
        {"3600.00 left", "2400", "1", 60, 2400, true},
        {"3600", "KB", "1", 60, 0, true},
        {"3600", "  KB  ", "0", 60, 0, false},
        {"3600", "0", "1 ", 60, 0, true},
        {"3600", "0", "0 ", 60, 0, false},
        {"3600", "0", " 1", 60, 0, false},
        // Still no numbers: the read fails as before.
        {"3600.", "0", "1", 0, 0, true, true},
        {".50", "0", "1", 0, 0, true, true},
        {"36,00", "0", "1", 0, 0, true, true},
        {"3600.0x", "0", "1", 0, 0, true, true},
        {"1.2.3", "0", "1", 0, 0, true, true},
        {"3600", "kb", "1", 0, 0, true, true},
        {"3600", "KBD", "1", 0, 0, true, true},
        {"3600", "38400.00", "1", 0, 0, true, true},
    };
    for (const Case& c : cases) {
        std::string what = "'" + c.seconds + "' '" + c.rate + "' '" + c.ansi + "'";
        WriteFile(dir / "bbs/CHAIN.TXT", Numbered(32, {{1, "7"},
                                                       {2, "JOE CALLER"},
                                                       {3, "JOE Q CALLER"},
                                                       {7, "   16097.00"},
                                                       {11, "30"},
                                                       {14, c.ansi},
                                                       {16, c.seconds},
                                                       {20, c.rate},
                                                       {21, "1"}}));
        callerInfo = CallerInfo{};
        // The message is kept because both branches need it, and a second call to Read would run
        // the reader again.
        std::string message = Read(ReadChainTxt);
        if (c.fails) {
            EXPECT_EQ(message, "\xFE ERROR reading from file: " + Path() + "CHAIN.TXT!") << what;
            continue;
        }
        ASSERT_EQ(message, "") << what;
        EXPECT_EQ(callerInfo.minutesLeft, c.minutes) << what;
        EXPECT_EQ(callerInfo.baudRate, c.baud) << what;
        EXPECT_EQ(callerInfo.ansiGraphics, c.ansiGraphics) << what;
        EXPECT_EQ(callerInfo.comPort, 1) << what;
        EXPECT_EQ(callerInfo.userAlias, "JOE CALLER") << what;
        EXPECT_EQ(callerInfo.userName, "JOE Q CALLER") << what;
        EXPECT_EQ(callerInfo.securityLevel, 30) << what;
    }
}

}  // namespace
