/*
 * Types comments to the sysop from a queue of keys and compares comment.txt and the caller log
 * byte for byte. CommentToSysop() appends a header, the typed lines and a closing rule to the
 * file, and puts one line in the log; Header(), Rule() and logLine hold the expected pieces.
 * Further tests cover refusal, a call that ends in mid-comment, a read-only file, the editor's
 * ruler and reading the mail.
 */
#include "door/app/comments.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app_form_support.h"

namespace {

struct CommentsTest : AppFormTest {
    void SetUp() override {
        AppFormTest::SetUp();
        sysopControl.runsTriBbs = "Y";
        callerLog = dir / "callers.log";
        WriteFile(callerLog, "");
    }
    // The date has to agree with the fixture's clock. A test that moves the clock spells out its
    // own header.
    std::string Header() {
        return "To: Sysop\r\nFrom: Ann Caller\r\nTuesday, 1/7/1997\r\n" + std::string(62, '=') +
               "\r\n";
    }
    std::string Rule() { return std::string(63, '\xC4') + "\r\n"; }
    const std::string logLine = "User has entered a comment.  Please check VORK for your mail!\r\n";
};

TEST_F(CommentsTest, FirstCommentCreatesTheFile) {
    // The empty line that ends the editor is stored as well, hence the blank line before the rule.
    TypeLines({"Hello sysop", "bye", ""});
    CommentToSysop();
    EXPECT_EQ(ReadFile("comment.txt"), Header() + "Hello sysop\r\nbye\r\n\r\n" + Rule());
    EXPECT_EQ(ReadFile(callerLog), logLine);
}

TEST_F(CommentsTest, EnterAtOnceGivesOneEmptyLine) {
    TypeLines({""});
    CommentToSysop();
    EXPECT_EQ(ReadFile("comment.txt"), Header() + "\r\n" + Rule());
}

TEST_F(CommentsTest, TenLinesAndNoMore) {
    std::string typed;
    for (int i = 1; i <= 10; ++i) typed += "line " + std::to_string(i) + "\r\n";
    // The tenth line ends the editor by itself, so no empty line comes before the rule.
    TypeLines({"line 1", "line 2", "line 3", "line 4", "line 5", "line 6", "line 7", "line 8",
               "line 9", "line 10", "eleven"});
    CommentToSysop();
    EXPECT_EQ(ReadFile("comment.txt"), Header() + typed + Rule());
    EXPECT_EQ(DoorReadLine(), "eleven");  // never asked for by the editor
}

TEST_F(CommentsTest, LinesAreStoredWholeUpTo255) {
    // 80 characters stay on one line without wrapping, and 300 are cut to 255.
    TypeLines({std::string(80, 'a'), std::string(300, 'b'), ""});
    CommentToSysop();
    EXPECT_EQ(ReadFile("comment.txt"), Header() + std::string(80, 'a') + "\r\n" +
                                           std::string(255, 'b') + "\r\n\r\n" + Rule());
}

TEST_F(CommentsTest, OnlyACapitalNRefuses) {
    struct Case {
        std::string setting;
        bool allowed;
    } cases[] = {{"N", false}, {"n", true}, {"Y", true}, {"", true}, {"N ", true}};
    for (const Case& c : cases) {
        // The file is removed and the log emptied for each case, so both checks speak for this
        // setting alone.
        std::filesystem::remove("comment.txt");
        WriteFile(callerLog, "");
        sysopControl.allowComments = c.setting;
        // An allowed comment needs Enter to end the editor at once; a refusal needs a key for its
        // pause.
        keyboard.Type(c.allowed ? "\r" : " ");
        CommentToSysop();
        EXPECT_EQ(std::filesystem::exists("comment.txt"), c.allowed) << c.setting;
        EXPECT_EQ(ReadFile(callerLog), c.allowed ? logLine : "") << c.setting;
        if (!c.allowed) {
            EXPECT_EQ(Row(1).substr(0, 20), "Sorry, Your sysop is");
        }
    }
}

TEST_F(CommentsTest, SecondCommentFollowsTheFirst) {
    TypeLines({"one", ""});
    CommentToSysop();
    clock.now = ClockTime{1997, 1, 8, 3, 10};
    TypeLines({"two", ""});
    CommentToSysop();
    std::string second = "To: Sysop\r\nFrom: Ann Caller\r\nWednesday, 1/8/1997\r\n" +
                         std::string(62, '=') + "\r\ntwo\r\n\r\n" + Rule();
    EXPECT_EQ(ReadFile("comment.txt"), Header() + "one\r\n\r\n" + Rule() + second);
    EXPECT_EQ(ReadFile(callerLog), logLine + logLine);
}

TEST_F(CommentsTest, EndOfTheCallKeepsTheLinesTyped) {
    // No empty line follows, so the keys run out inside the editor. Both lines and the log entry
    // must be written by then; only the closing rule is absent.
    TypeLines({"first", "second"});
    EXPECT_EQ(EndCode([] { CommentToSysop(); }), kOutOfKeys);
    EXPECT_EQ(ReadFile("comment.txt"), Header() + "first\r\nsecond\r\n");
    EXPECT_EQ(ReadFile(callerLog), logLine);
}

TEST_F(CommentsTest, ReadOnlyCommentFileStopsTheDoor) {
    Put("comment.txt", "old\r\n");
    // The mode bits stop an ordinary user; root would be able to write all the same.
    chmod("comment.txt", 0444);
    EXPECT_EQ(EndCode([] { CommentToSysop(); }), 5);
    EXPECT_EQ(ReadFile("comment.txt"), "old\r\n");
}

TEST_F(CommentsTest, EditorShowsTheRulerUnderTheColumnNumbers) {
    Put("comment.txt", "");
    TypeLines({""});
    CommentEditor();
    // Ticks fall on every fifth column: 5 columns, ten groups of 5, and a last 5 ending in the
    // right-hand corner piece make 60. The digits above stand over columns 10 to 60.
    std::string ruler = "\xC3\xC4\xC4\xC4\xC5";
    for (int i = 0; i < 10; ++i) ruler += "\xC4\xC4\xC4\xC4\xC5";
    ruler += "\xC4\xC4\xC4\xC4\xB4";
    EXPECT_EQ(Row(5).substr(0, 60), "         1         2         3         4         5         6");
    EXPECT_EQ(Row(6).substr(0, 61), ruler + " ");
}

TEST_F(CommentsTest, ReadingTheMailLeavesItInPlace) {
    std::string mail = Header() + "hi\r\n\r\n" + Rule();
    Put("comment.txt", mail);
    keyboard.Type(" ");
    ReadWaitingMail();
    EXPECT_EQ(ReadFile("comment.txt"), mail);
    EXPECT_EQ(Row(1).substr(0, 9), "To: Sysop");
    // The reminder's row depends on the length of the mail, so all 23 rows are searched for one
    // that starts with it.
    bool reminder = false;
    for (int row = 1; row <= 23; ++row)
        reminder |= Row(row).rfind("Don't forget to delete COMMENT.TXT from DOS!", 0) == 0;
    EXPECT_TRUE(reminder);
}

}  // namespace
