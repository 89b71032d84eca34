#include "door/serial/host_services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "door/term/console.h"
#include "platform/wait.h"
#include "tests/support/door_state.h"
#include "tests/unit/test_support.h"

namespace {

struct HostServicesTest : FreshDoorState, ::testing::Test {
    FakeConsoleBackend backend;
    HostServicesTest() { ConsoleUseBackend(&backend); }
    ~HostServicesTest() override {
        PlatformWatchFd(kWaitConsole, -1);
        ConsoleUseBackend(nullptr);
    }
};

TEST(ReleaseWaitMs, UpToTheNextWholeSecond) {
    // The wait is (100 - hundredths) * 10 ms, so 90 gives 100; a full 100 gives 1 instead of 0.
    struct {
        int hundredths, ms;
    } cases[] = {{0, 1000}, {1, 990}, {90, 100}, {99, 10}, {100, 1}};
    for (const auto& c : cases) EXPECT_EQ(ReleaseWaitMs(c.hundredths), c.ms) << c.hundredths;
}

// A release waits on the descriptors the door watches: input that is there already ends the
// wait, which reports it (a wait that did not watch the keyboard would sleep and report none).
TEST_F(HostServicesTest, TheWaitOfAReleaseEndsWithInput) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The byte is in the pipe before the wait starts, so the descriptor is readable from the
    // outset and the 60 seconds are never used up.
    ASSERT_EQ(write(fds[1], "k", 1), 1);
    PlatformWatchFd(kWaitConsole, fds[0]);
    EXPECT_EQ(PlatformWait(60000) & (1u << kWaitConsole), 1u << kWaitConsole);
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
