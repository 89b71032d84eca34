/*
 * Checks the nine-line text built for a level and a minute count, and how such text lands in a
 * directory. The first test compares literal text; the rest write short invented contents to a
 * fresh temporary directory and look at what is there afterwards. A write answers 0 on success, or
 * a DOS error number.
 */
#include "door/app/moduser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "test_support.h"

namespace {

// Six empty lines: with two lines before them and one after, the text comes to nine.
std::string NoChangeLines() {
    return std::string("\r\n\r\n\r\n\r\n\r\n\r\n");  // lines 3 to 8
}

TEST(ModUserTest, TheNineLinesForEachLevelAndMinutes) {
    struct Case {
        int level;
        int minutes;
        std::string text;
    };
    const Case cases[] = {
        {20, 0, "0\r\n20\r\n" + NoChangeLines() + "0\r\n"},
        {30, 15, "0\r\n30\r\n" + NoChangeLines() + "15\r\n"},
        {10, -5, "0\r\n10\r\n" + NoChangeLines() + "-5\r\n"},
        {0, 0, "0\r\n0\r\n" + NoChangeLines() + "0\r\n"},
        {255, 32767, "0\r\n255\r\n" + NoChangeLines() + "32767\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(ModUserText(c.level, c.minutes), c.text);
    }
}

TEST(ModUserTest, WritesTheFileWholeAndLeavesNothingElse) {
    TempDir dir;
    ASSERT_EQ(WriteModUserFile(dir.path.string() + "/", "0\r\n20\r\n"), 0);
    EXPECT_EQ(ReadFile(dir / "MODUSER.DAT"), "0\r\n20\r\n");
    // The same directory without its closing slash must reach the same file, now replacing an
    // existing one.
    ASSERT_EQ(WriteModUserFile(dir.path.string(), "0\r\n30\r\n"), 0);
    EXPECT_EQ(ReadFile(dir / "MODUSER.DAT"), "0\r\n30\r\n");
    // A temporary file left behind by either write would make this count 2 or more.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(ModUserTest, AnExistingFileOfAnotherSpellingIsTheOneReplaced) {
    TempDir dir;
    WriteFile(dir / "moduser.dat", "old");
    // An exact-case name would add a second file beside the lower-case one.
    ASSERT_EQ(WriteModUserFile(dir.path.string() + "/", "new"), 0);
    EXPECT_EQ(ReadFile(dir / "moduser.dat"), "new");
    EXPECT_FALSE(std::filesystem::exists(dir / "MODUSER.DAT"));
}

TEST(ModUserTest, ALinkAtTheNameIsReplacedAndItsTargetKept) {
    TempDir dir;
    WriteFile(dir / "elsewhere", "keep");
    ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (dir / "MODUSER.DAT").c_str()), 0);
    ASSERT_EQ(WriteModUserFile(dir.path.string() + "/", "new"), 0);
    EXPECT_EQ(ReadFile(dir / "elsewhere"), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "MODUSER.DAT"));
    EXPECT_EQ(ReadFile(dir / "MODUSER.DAT"), "new");
}

TEST(ModUserTest, AMissingDirectoryIsPathNotFound) {
    TempDir dir;
    // 3 is the DOS code for path not found; the directory is never created.
    EXPECT_EQ(WriteModUserFile(dir / "gone/", "x"), 3);
}

TEST(ModUserTest, ALinkToADeviceIsReplacedNotWrittenThrough) {
    TempDir dir;
    // Writing through the link would fail on /dev/full; the new file takes the name instead.
    ASSERT_EQ(symlink("/dev/full", (dir / "MODUSER.DAT").c_str()), 0);
    ASSERT_EQ(WriteModUserFile(dir.path.string() + "/", "x"), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "MODUSER.DAT"));
}

}  // namespace
