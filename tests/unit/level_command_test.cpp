#include "door/app/level_command.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "test_support.h"

namespace {

TEST(LevelCommandTest, FailureLines) {
    struct Case {
        LevelCommandEnd end;
        int detail;
        const char* line;
    };
    const Case cases[] = {
        {kLevelDone, 0, ""},
        {kLevelNotFound, 0, "Level command envy-level not found"},
        {kLevelNotStarted, ENOEXEC,
         "Level command envy-level could not be started: Exec format error"},
        {kLevelExitStatus, 3, "Level command envy-level failed with exit status 3"},
        {kLevelSignal, SIGKILL, "Level command envy-level ended by signal 9"},
        {kLevelTimedOut, 0, "Level command envy-level still running after 10 seconds: ended"},
    };
    for (const Case& c : cases) {
        LevelCommandResult r;
        r.end = c.end;
        r.detail = c.detail;
        EXPECT_EQ(LevelCommandFailure("envy-level", r, 10000), c.line);
    }
}

TEST(LevelCommandTest, ANameIsLookedUpAlongPathAndAPathTakenAsGiven) {
    TempDir dir;
    WriteFile(dir / "a/tool", "#!/bin/sh\n");
    WriteFile(dir / "b/tool", "#!/bin/sh\n");
    WriteFile(dir / "a/plain", "not executable");
    chmod((dir / "a/tool").c_str(), 0755);
    chmod((dir / "b/tool").c_str(), 0755);
    std::filesystem::create_directories(dir / "c/tool");  // a directory is no program
    const char* old = getenv("PATH");
    std::string saved = old ? old : "";
    setenv("PATH", (dir / "c:" + dir / "b:" + dir / "a").c_str(), 1);
    EXPECT_EQ(LevelCommandPath("tool"), dir / "b/tool");
    EXPECT_EQ(LevelCommandPath("plain"), "");
    EXPECT_EQ(LevelCommandPath("missing"), "");
    EXPECT_EQ(LevelCommandPath(""), "");
    EXPECT_EQ(LevelCommandPath(dir / "a/tool"), dir / "a/tool");
    EXPECT_EQ(LevelCommandPath(dir / "a/plain"), "");
    setenv("PATH", saved.c_str(), 1);
}

}  // namespace
