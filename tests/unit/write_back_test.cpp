#include "door/app/write_back.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "door/app/sysop_control.h"
#include "door/runtime/caller_info.h"
#include "door/runtime/door_exit.h"
#include "test_support.h"

namespace {

// A DOOR.SYS as a board writes it: 52 distinct lines, some with blanks and odd bytes.
std::vector<std::string> BoardLines() {
    std::vector<std::string> lines;
    for (int n = 1; n <= 52; ++n) lines.push_back("value " + std::to_string(n));
    lines[0] = "COM2:";
    // The double and trailing blanks, like the tab and high bytes further down, would reveal any
    // trimming or conversion.
    lines[9] = "John  Q. Caller ";
    lines[14] = "10";
    lines[18] = "45";
    lines[19] = "GR";
    lines[22] = "";
    lines[35] = "\x8E\x99 alias\t";
    return lines;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

// Splits at the CR LF pair alone, so a lone LF stays inside its line and makes the comparison
// fail.
std::vector<std::string> SplitCrLf(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    // start is past the last pair found; it equals the size only if the final line was ended too.
    EXPECT_EQ(start, bytes.size()) << "bytes after the last CR LF";
    return lines;
}

TEST(DropFileRewrite, ReplacesLevelAndMinutesOnly) {
    std::vector<std::string> before = BoardLines();
    std::vector<std::string> after = SplitCrLf(DropFileWithLevelAndMinutes(Join(before), 20, 75));
    // Stops the test here on a wrong count, because the loop below would index past the end.
    ASSERT_EQ(after.size(), 52u);
    for (size_t i = 0; i < 52; ++i) {
        if (i == 14 || i == 18) continue;
        EXPECT_EQ(after[i], before[i]) << "line " << i + 1;
    }
    EXPECT_EQ(after[14], "20");
    EXPECT_EQ(after[18], "75");
}

TEST(DropFileRewrite, NumbersAreSignedDecimalsWithoutPadding) {
    struct Case {
        int16_t level, minutes;
        const char* line15;
        const char* line19;
    } cases[] = {{0, 0, "0", "0"}, {-1, -30, "-1", "-30"}, {32767, 5, "32767", "5"}};
    // The values are signed 16-bit numbers, so -1 must come out as "-1" and not as 65535.
    for (const Case& c : cases) {
        auto lines = SplitCrLf(DropFileWithLevelAndMinutes(Join(BoardLines()), c.level, c.minutes));
        EXPECT_EQ(lines[14], c.line15);
        EXPECT_EQ(lines[18], c.line19);
    }
}

TEST(DropFileRewrite, ShortLongAndOddFilesComeBackAsFiftyTwoLines) {
    std::vector<std::string> shortFile = BoardLines();
    shortFile.resize(31);
    auto lines = SplitCrLf(DropFileWithLevelAndMinutes(Join(shortFile), 10, 45));
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[30], "value 31");
    for (size_t i = 31; i < 52; ++i) EXPECT_EQ(lines[i], "") << "line " << i + 1;

    std::vector<std::string> longFile = BoardLines();
    longFile.push_back("line 53");
    // Comes back cut to 255 bytes, and the line after it must still be in its place.
    longFile[2] = std::string(300, 'x');
    lines = SplitCrLf(DropFileWithLevelAndMinutes(Join(longFile), 10, 45));
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[2], std::string(255, 'x'));
    EXPECT_EQ(lines[51], "value 52");

    // Lone LF line ends are read as lines and written back with CR LF.
    lines = SplitCrLf(DropFileWithLevelAndMinutes("COM1\n2400\n", 10, 45));
    EXPECT_EQ(lines[0], "COM1");
    EXPECT_EQ(lines[1], "2400");
}

struct WriteBackTest : ::testing::Test {
    TempDir dir;
    FakeConsoleBackend screen;
    void SetUp() override {
        ConsoleUseBackend(&screen);
        // Upper case on purpose: the tests create "bbs", so on a case-sensitive file system the
        // directory is found only if case is ignored.
        doorCfgLines[2] = dir / "BBS" + "/";
        // callerInfo is global, so it is cleared of what an earlier test left.
        callerInfo = CallerInfo{};
        callerInfo.securityLevel = 20;
        callerInfo.minutesLeft = 45;
    }
    // Detaches the backend while screen still exists; the console would otherwise keep a pointer
    // to a destroyed member.
    void TearDown() override { ConsoleUseBackend(nullptr); }
    // Turns the exit exception into its code, so a test can check a failure without ending the
    // process; 0 means a normal return.
    int Run() {
        try {
            WriteBackDropFile();
        } catch (const DoorExitRequest& e) {
            return e.code;
        }
        return 0;
    }
};

TEST_F(WriteBackTest, RewritesTheFileUnderTheNameItHas) {
    std::vector<std::string> before = BoardLines();
    WriteFile(dir / "bbs/DOOR.SYS", Join(before));
    ASSERT_EQ(Run(), 0);
    std::vector<std::string> entries;
    for (auto& e : std::filesystem::directory_iterator(dir / "bbs"))
        entries.push_back(e.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"DOOR.SYS"});  // no temporary file left behind
    before[14] = "20";
    EXPECT_EQ(ReadFile(dir / "bbs/DOOR.SYS"), Join(before));
}

TEST_F(WriteBackTest, MissingFileIsARunTimeFailure) {
    std::filesystem::create_directories(dir / "bbs");
    // A missing file in an existing directory gives 2; a missing directory, below, gives 3.
    EXPECT_EQ(Run(), 2);
    doorCfgLines[2] = dir / "nowhere/";
    EXPECT_EQ(Run(), 3);
}

TEST_F(WriteBackTest, AReadOnlyDropFileIsNotTouched) {
    std::string old = Join(BoardLines());
    WriteFile(dir / "bbs/DOOR.SYS", old);
    // Renaming a new file over this one would need write permission on the directory alone, so the
    // file's own mode would not prevent it.
    std::filesystem::permissions(dir / "bbs/DOOR.SYS", std::filesystem::perms::owner_read);
    EXPECT_EQ(Run(), 5);
    EXPECT_EQ(ReadFile(dir / "bbs/DOOR.SYS"), old);
}

TEST_F(WriteBackTest, AFileThatAlreadySaysItIsLeftAlone) {
    std::vector<std::string> lines = BoardLines();
    lines[14] = "20";
    lines[18] = "45";
    WriteFile(dir / "bbs/DOOR.SYS", Join(lines));
    // The second link is a probe: a new file put in place of DOOR.SYS would have a link count of
    // 1.
    std::filesystem::create_hard_link(dir / "bbs/DOOR.SYS", dir / "bbs/copy.sys");
    ASSERT_EQ(Run(), 0);
    struct stat st {};
    ASSERT_EQ(stat((dir / "bbs/DOOR.SYS").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);  // the same file, not a new one
}

TEST_F(WriteBackTest, TheNewFileKeepsTheOwnerAndMode) {
    WriteFile(dir / "bbs/DOOR.SYS", Join(BoardLines()));
    chmod((dir / "bbs/DOOR.SYS").c_str(), 0640);
    // Only a privileged process may give a file to another user, so elsewhere the test is skipped,
    // not failed.
    if (chown((dir / "bbs/DOOR.SYS").c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "giving a file away needs root";
    ASSERT_EQ(Run(), 0);
    struct stat st {};
    ASSERT_EQ(stat((dir / "bbs/DOOR.SYS").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    // The mask removes the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Proves that a rewrite took place; an untouched file would keep its owner and mode anyway.
    EXPECT_NE(ReadFile(dir / "bbs/DOOR.SYS"), Join(BoardLines()));
}

}  // namespace
