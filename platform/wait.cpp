#include "platform/wait.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "platform/clock.h"

namespace {

int watchedFds[kWaitSlots] = {-1, -1};
int signalPipe[2] = {-1, -1};
std::atomic<uint64_t> pendingSignals{0};
PlatformSignalHook signalHook = nullptr;
int sleepDepth = 0;  // inside PlatformSleepMs: only the clock and signals end a wait

void OnSignal(int signo) {
    int saved = errno;
    pendingSignals.fetch_or(uint64_t{1} << signo);
    if (signalPipe[1] >= 0) {
        char b = 1;
        ssize_t ignored = write(signalPipe[1], &b, 1);
        (void)ignored;
    }
    errno = saved;
}

void DrainSignalPipe() {
    char buf[64];
    while (signalPipe[0] >= 0 && read(signalPipe[0], buf, sizeof buf) > 0) {
    }
}

}  // namespace

void PlatformWatchFd(WaitSlot slot, int fd) {
    watchedFds[slot] = fd;
}

void PlatformInstallSignals() {
    if (signalPipe[0] < 0 && pipe(signalPipe) == 0) {
        for (int fd : signalPipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int signo : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaction(signo, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

uint64_t PlatformTakeSignals() {
    return pendingSignals.exchange(0);
}

bool PlatformSignalPending() {
    return pendingSignals.load() != 0;
}

void PlatformSetSignalHook(PlatformSignalHook hook) {
    signalHook = hook;
}

unsigned PlatformWait(int timeoutMs) {
    if (PlatformSignalPending() && signalHook) signalHook();
    pollfd fds[kWaitSlots + 1];
    int slotOf[kWaitSlots + 1];
    int n = 0;
    for (int slot = 0; slot < kWaitSlots; ++slot) {
        if (watchedFds[slot] < 0 || sleepDepth > 0) continue;
        fds[n] = {watchedFds[slot], POLLIN, 0};
        slotOf[n++] = slot;
    }
    if (signalPipe[0] >= 0) {
        fds[n] = {signalPipe[0], POLLIN, 0};
        slotOf[n++] = -1;
    }
    int r = poll(fds, n, timeoutMs);
    unsigned ready = 0;
    if (r > 0) {
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            if (slotOf[i] < 0) {
                DrainSignalPipe();
            } else {
                ready |= 1u << slotOf[i];
            }
        }
    }
    if (PlatformSignalPending() && signalHook) signalHook();
    return ready;
}

void PlatformSleepMs(int ms) {
    uint64_t end = ClockMonotonicMs() + static_cast<uint64_t>(ms < 0 ? 0 : ms);
    for (;;) {
        uint64_t now = ClockMonotonicMs();
        if (now >= end) return;
        // Input on a watched descriptor must not cut a delay short, so only the clock decides.
        // The watches stay as they are: one the signal hook drops meanwhile (a line that hung
        // up) must stay dropped, or every later wait would wake at once.
        struct Sleeping {
            Sleeping() { ++sleepDepth; }
            ~Sleeping() { --sleepDepth; }
        } sleeping;
        PlatformWait(static_cast<int>(end - now));
    }
}
