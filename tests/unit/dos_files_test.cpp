#include "platform/dos_files.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

namespace {

TEST(DosFiles, NamesMatchWhateverTheirCase) {
    TempDir dir;
    WriteFile(dir / "Bbs/NWork/Callers.Log", "x");
    EXPECT_EQ(DosResolvePath(dir / "BBS\\nwork\\callers.log"), dir / "Bbs/NWork/Callers.Log");
    EXPECT_EQ(DosResolvePath("bbs\\NWORK\\CALLERS.LOG"), "Bbs/NWork/Callers.Log");
    // A new file keeps the spelling given, inside the existing directory's spelling.
    EXPECT_EQ(DosResolvePath("BBS/forms.dat"), "Bbs/forms.dat");
    EXPECT_EQ(DosResolvePath("bbs\\"), "Bbs/");
}

TEST(DosFiles, ReadOnlyByModeAndErrorNumbers) {
    TempDir dir;
    WriteFile("forms.dat", "x");
    EXPECT_TRUE(DosFileOpensReadWrite("FORMS.DAT"));
    chmod("forms.dat", 0444);
    EXPECT_FALSE(DosFileOpensReadWrite("forms.dat"));  // even for root
    EXPECT_TRUE(DosFileOpensForReading("forms.dat"));
    EXPECT_EQ(DosAppendFile("forms.dat", "y", true), 5);
    EXPECT_EQ(DosAppendFile("missing.log", "y", false), 2);
    EXPECT_EQ(DosAppendFile("nodir/missing.log", "y", false), 3);
    // A device is no file to write: refused, never written through.
    symlink("/dev/full", "full.dat");
    EXPECT_EQ(DosAppendFile("full.dat", "y", false), 5);
    EXPECT_EQ(DosReplaceFile("full.dat", "y"), 5);
}

TEST(DosFiles, CreateNewFileNeverTouchesAnExistingName) {
    TempDir dir;
    ASSERT_EQ(DosCreateNewFile("forms.dat", "head\r\n"), 0);
    EXPECT_EQ(ReadFile("forms.dat"), "head\r\n");
    // Taken in any letter case, read-only or not, or through a symlink: reported, left alone.
    EXPECT_EQ(DosCreateNewFile("FORMS.DAT", "again"), kDosFileExists);
    chmod("forms.dat", 0444);
    EXPECT_EQ(DosCreateNewFile("forms.dat", "again"), kDosFileExists);
    EXPECT_EQ(ReadFile("forms.dat"), "head\r\n");
    symlink("/dev/full", "full.dat");
    EXPECT_EQ(DosCreateNewFile("full.dat", "x"), kDosFileExists);
    EXPECT_EQ(DosCreateNewFile("nodir/forms.dat", "x"), 3);
    // A symlink to a file not made yet: the file is made where it points, once.
    std::filesystem::create_directories(dir / "shared");
    symlink("shared/comment.txt", "comment.txt");
    symlink("comment.txt", "again.txt");
    ASSERT_EQ(DosCreateNewFile("again.txt", "first"), 0);
    EXPECT_EQ(ReadFile(dir / "shared/comment.txt"), "first");
    EXPECT_EQ(DosCreateNewFile("comment.txt", "second"), kDosFileExists);
    EXPECT_EQ(ReadFile(dir / "shared/comment.txt"), "first");
    // An empty file is a file too.
    ASSERT_EQ(DosCreateNewFile("empty.dat", ""), 0);
    EXPECT_EQ(DosCreateNewFile("empty.dat", ""), kDosFileExists);
}

TEST(DosFiles, ReplaceKeepsTheNameAndLeavesNoTemporaryFile) {
    TempDir dir;
    WriteFile("Door.Sys", "old");
    ASSERT_EQ(DosReplaceFile("DOOR.SYS", "new"), 0);
    EXPECT_EQ(ReadFile("Door.Sys"), "new");
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path)) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);
}

}  // namespace

namespace {

TEST(DosFiles, ReplaceThroughALinkKeepsTheLinkAndReplacesItsFileWhole) {
    TempDir dir;
    WriteFile("shared/DOOR.SYS", "old contents");
    symlink("shared/DOOR.SYS", "door.sys");
    ASSERT_EQ(DosReplaceFile("DOOR.SYS", "new"), 0);
    EXPECT_TRUE(std::filesystem::is_symlink("door.sys"));
    EXPECT_EQ(ReadFile("shared/DOOR.SYS"), "new");
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path / "shared"))
        entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);
}

TEST(DosFiles, AFifoWhereALogShouldBeDoesNotHang) {
    TempDir dir;
    mkfifo("callers.log", 0644);
    EXPECT_NE(DosAppendFile("callers.log", "line\r\n", false), 0);
    EXPECT_FALSE(DosFileOpensForReading("callers.log"));
}

}  // namespace

namespace {

TEST(DosFiles, ShownPathsNameTheirDirectory) {
    char* cwd = getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    std::string here = cwd;
    free(cwd);
    EXPECT_EQ(DosShownPath("/srv/bbs/DOOR.SYS"), "/srv/bbs/DOOR.SYS");
    EXPECT_EQ(DosShownPath("sysop.ctl"), (here == "/" ? "" : here) + "/sysop.ctl");
    EXPECT_EQ(DosShownPath(""), "");
    EXPECT_EQ(DosShownPath("/srv/bbs/nwork\\callers.log"), "/srv/bbs/nwork/callers.log");
}

}  // namespace

namespace {

// A file size limit plays a disk that fills in the middle of a line: the write takes part of it.
template <typename Write>
int WithDiskFullAt(rlim_t bytes, Write write) {
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
    int err = write();
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    return err;
}

TEST(DosFiles, AnAppendCutShortByAFullDiskLeavesNoPieceBehind) {
    TempDir dir;
    WriteFile(dir / "forms.dat", "header\r\n");
    int err = WithDiskFullAt(20, [&] {
        return DosAppendFile(dir / "forms.dat", "a record of thirty bytes....\r\n", false);
    });
    EXPECT_EQ(err, 101);
    EXPECT_EQ(ReadFile(dir / "forms.dat"), "header\r\n");
}

TEST(DosFiles, ANewFileCutShortByAFullDiskIsNotLeftTorn) {
    TempDir dir;
    int err = WithDiskFullAt(20, [&] {
        return DosCreateNewFile(dir / "forms.dat", "New User Tavrins Data.........\r\n");
    });
    EXPECT_EQ(err, 101);
    EXPECT_FALSE(std::filesystem::exists(dir / "forms.dat"));
    EXPECT_EQ(DosCreateNewFile(dir / "forms.dat", "whole\r\n"), 0);
}

}  // namespace

namespace {

// Another user's file with a write bit for someone else: a rename would replace it all the same,
// as the directory allows it; refused as writing it would be. Played as the nobody user when the
// tests run as root, else with a file whose owner bits deny its owner.
TEST(DosFiles, ReplaceRefusesAFileTheDoorMayNotWrite) {
    TempDir dir;
    WriteFile("DOOR.SYS", "the board's\r\n");
    chmod(dir.path.c_str(), 0777);
    if (geteuid() != 0) {
        chmod("DOOR.SYS", 0064);
        EXPECT_EQ(DosReplaceFile("DOOR.SYS", "new"), 5);
        chmod("DOOR.SYS", 0644);
    } else {
        chmod("DOOR.SYS", 0664);  // root and root's group may write it, nobody may not
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
            _exit(DosReplaceFile(dir / "DOOR.SYS", "new"));
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 5);
    }
    EXPECT_EQ(ReadFile("DOOR.SYS"), "the board's\r\n");
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path)) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1);
}

}  // namespace

namespace {

TEST(DosFiles, LinksAreFollowedOnlyWhereNoOtherUserCanHavePutThem) {
    constexpr uid_t kDoor = 1000, kOther = 65534;
    struct Case {
        const char* what;
        DosLinkOwners owners;
        bool follows;
    } cases[] = {
        {"the door's own link in a shared directory", {kDoor, kOther, 01777, kDoor}, true},
        {"another user's link in the door's private directory", {kOther, kDoor, 0755, kDoor}, true},
        {"another user's link in a directory the group may write",
         {kOther, kDoor, 0775, kDoor},
         false},
        {"another user's link in a sticky world-writable directory",
         {kOther, kDoor, 01777, kDoor},
         false},
        {"another user's link in another user's directory", {kOther, kOther, 0755, kDoor}, false},
        {"root's link, the door run as root", {0, kOther, 0777, 0}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(DosMayFollowLink(c.owners), c.follows) << c.what;
}

// A link owned by nobody in a directory everyone may write: what another local user can plant.
void PlantLink(const std::string& target, const std::string& link) {
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
}

TEST(DosFiles, APlantedLinkIsRefusedAndItsTargetUntouched) {
    if (geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
    TempDir outside(false);
    WriteFile(outside / "passwd", "root:x:0:0\n");
    TempDir dir;
    chmod(dir.path.c_str(), 0777);
    PlantLink(outside / "passwd", "comment.txt");
    PlantLink(outside / "passwd", "forms.dat");
    PlantLink(outside / "passwd", "DOOR.SYS");
    PlantLink(outside / "none.txt", "new.txt");
    EXPECT_EQ(DosAppendFile("comment.txt", "x\r\n", true), 5);
    EXPECT_EQ(DosCreateNewFile("forms.dat", "x\r\n"), 5);
    EXPECT_EQ(DosReplaceFile("DOOR.SYS", "x\r\n"), 5);
    EXPECT_EQ(DosAppendFile("new.txt", "x\r\n", true), 5);
    EXPECT_FALSE(DosFileOpensForReading("DOOR.SYS"));
    EXPECT_FALSE(DosFileOpensReadWrite("comment.txt"));
    EXPECT_EQ(DosOpenFile("comment.txt", O_RDONLY), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(ReadFile(outside / "passwd"), "root:x:0:0\n");
    EXPECT_FALSE(std::filesystem::exists(outside / "none.txt"));
    // The same link where only the door's user can write is the sysop's: followed.
    chmod(dir.path.c_str(), 0755);
    EXPECT_EQ(DosAppendFile("comment.txt", "x\r\n", true), 0);
    EXPECT_EQ(ReadFile(outside / "passwd"), "root:x:0:0\nx\r\n");
}

TEST(DosFiles, OnlyARegularFileOpens) {
    TempDir dir;
    chmod(dir.path.c_str(), 0777);
    mkfifo("fifo", 0666);
    std::filesystem::create_directory("dir");
    symlink("/dev/null", "null");
    symlink("dir", "dirlink");
    WriteFile("shared/forms.dat", "head\r\n");
    symlink("forms.dat", "shared/again.dat");
    symlink("shared/again.dat", "forms.dat");  // relative to the link's own directory
    struct Case {
        const char* name;
        int err;
    } refused[] = {{"fifo", EACCES}, {"null", EACCES}, {"dir", EISDIR}, {"dirlink", EISDIR}};
    for (const Case& c : refused) {
        DosFileId id;
        EXPECT_EQ(DosOpenFile(c.name, O_RDONLY, 0, &id), -1) << c.name;
        EXPECT_EQ(errno, c.err) << c.name;
        EXPECT_FALSE(id.known);
        EXPECT_EQ(DosAppendFile(c.name, "x", false), 5) << c.name;
    }
    DosFileId id;
    int fd = DosOpenFile("forms.dat", O_RDONLY, 0, &id);
    ASSERT_GE(fd, 0);
    close(fd);
    struct stat st {};
    stat("shared/forms.dat", &st);
    EXPECT_TRUE(id.known);
    EXPECT_EQ(id.inode, st.st_ino);
}

TEST(DosFiles, ReplaceSameFileRewritesOnlyTheFileExpected) {
    TempDir dir;
    WriteFile("DOOR.SYS", "old\r\n");
    DosFileId first;
    int fd = DosOpenFile("DOOR.SYS", O_RDONLY, 0, &first);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(DosReplaceSameFile("door.sys", "new\r\n", first), 0);
    EXPECT_EQ(ReadFile("DOOR.SYS"), "new\r\n");
    // Replaced by the rename, the name is a new file now: the id read before no longer fits.
    EXPECT_EQ(DosReplaceSameFile("DOOR.SYS", "newer\r\n", first), 5);
    EXPECT_EQ(ReadFile("DOOR.SYS"), "new\r\n");
    // Through a link the door may follow, the file behind it is the one checked; the new file
    // is made beside the name and never in the link's directory of destination.
    WriteFile("elsewhere/DOOR.SYS", std::string(60, 'x') + "\r\n");
    std::filesystem::remove("DOOR.SYS");
    symlink("elsewhere/DOOR.SYS", "DOOR.SYS");
    DosFileId linked;
    fd = DosOpenFile("DOOR.SYS", O_RDONLY, 0, &linked);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(DosReplaceSameFile("DOOR.SYS", "new\r\n", linked), 0);
    EXPECT_EQ(ReadFile("elsewhere/DOOR.SYS"), std::string(60, 'x') + "\r\n");
    EXPECT_EQ(ReadFile("DOOR.SYS"), "new\r\n");
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path / "elsewhere")) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

}  // namespace
