#include "platform/wait.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

namespace {

// What the door's hook does when SIGHUP says the line is gone: it stops watching the line.
void StopWatchingTheLine() {
    PlatformTakeSignals();
    PlatformWatchFd(kWaitLine, -1);
}

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() {
        close(fds[0]);
        close(fds[1]);
    }
};

TEST(PlatformWait, ADelayDoesNotUndoAWatchDroppedDuringIt) {
    Pipe line;
    PlatformInstallSignals();
    PlatformWatchFd(kWaitConsole, -1);
    PlatformWatchFd(kWaitLine, line.fds[0]);
    ASSERT_EQ(write(line.fds[1], "x", 1), 1);
    // The line is watched and readable.
    EXPECT_EQ(PlatformWait(0) & (1u << kWaitLine), 1u << kWaitLine);

    PlatformSetSignalHook(StopWatchingTheLine);
    raise(SIGHUP);  // served by the first wait inside the delay
    PlatformSleepMs(20);
    PlatformSetSignalHook(nullptr);
    // Afterwards the readable line no longer wakes a wait: the hook's change stands.
    EXPECT_EQ(PlatformWait(0) & (1u << kWaitLine), 0u);
    PlatformWatchFd(kWaitLine, -1);
}

}  // namespace
