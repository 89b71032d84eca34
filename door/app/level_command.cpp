#include "door/app/level_command.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "door/runtime/shell_escape.h"

extern char** environ;

namespace {

constexpr size_t kOutputKept = 4096;

bool ExecutableFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

int64_t NowMs() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string VariableName(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// The door's environment with the call's entries set over it.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const std::string& x : extra)
            if (VariableName(x) == VariableName(entry)) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Only async-signal-safe calls from here to exec. The descriptors are first moved above the
// standard ones, which they may be themselves when the door was started with some closed.
[[noreturn]] void StartChild(const char* path, char* const argv[], char* const envp[], int in,
                             int out, int report) {
    setpgid(0, 0);
    for (int signo : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU,
                      SIGALRM, SIGUSR1, SIGUSR2})
        signal(signo, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int highIn = fcntl(in, F_DUPFD, 10);
    int highOut = fcntl(out, F_DUPFD, 10);
    if (highIn < 0 || highOut < 0 || dup2(highIn, 0) < 0 || dup2(highOut, 1) < 0 ||
        dup2(highOut, 2) < 0) {
        int err = errno;
        ssize_t ignored = write(report, &err, sizeof err);
        (void)ignored;
        _exit(127);
    }
    // Nothing else of the door's (the caller's line above all) reaches the program.
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < 4096; ++fd)
            if (fd != report) fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    execve(path, argv, envp);
    int err = errno;
    ssize_t ignored = write(report, &err, sizeof err);
    (void)ignored;
    _exit(127);
}

void KeepOutput(int fd, std::string& output, bool& open) {
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        open = false;
        return;
    }
    size_t room = kOutputKept > output.size() ? kOutputKept - output.size() : 0;
    output.append(buffer, std::min(room, static_cast<size_t>(n)));
}

LevelCommandResult Ended(int status) {
    LevelCommandResult result;
    if (WIFEXITED(status)) {
        result.detail = WEXITSTATUS(status);
        result.end = result.detail == 0 ? kLevelDone : kLevelExitStatus;
    } else if (WIFSIGNALED(status)) {
        result.end = kLevelSignal;
        result.detail = WTERMSIG(status);
    }
    return result;
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

LevelCommandResult Supervise(pid_t pid, int captureFd, int timeoutMs) {
    int64_t deadline = NowMs() + timeoutMs;
    bool captureOpen = captureFd >= 0;
    std::string output;
    LevelCommandResult result;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            result = Ended(status);
            break;
        }
        int64_t left = deadline - NowMs();
        if (left <= 0) {
            // The whole group: a script's own children must not live on holding the board's files.
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            WaitFor(pid);
            result.end = kLevelTimedOut;
            break;
        }
        struct pollfd p {
            captureOpen ? captureFd : -1, POLLIN, 0
        };
        // The end of the child is seen by polling waitpid; a short sleep keeps that cheap.
        int ready = poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 20)));
        if (ready > 0 && captureOpen) KeepOutput(captureFd, output, captureOpen);
    }
    // What is left in the pipe now; a descendant that keeps it open is not waited for.
    for (int i = 0; captureOpen && i < 64; ++i) {
        struct pollfd p {
            captureFd, POLLIN, 0
        };
        if (poll(&p, 1, 0) <= 0) break;
        KeepOutput(captureFd, output, captureOpen);
    }
    result.output = output;
    return result;
}

}  // namespace

std::string LevelCommandPath(const std::string& command) {
    if (command.empty()) return "";
    std::string found = FindOnPath(command);
    // A bare name found nowhere on PATH is not looked for in the current directory.
    if (command.find('/') == std::string::npos && found == command) return "";
    return ExecutableFile(found) ? found : "";
}

namespace {

// The child's standard input (/dev/null), its output (the descriptor asked for, a capture pipe
// or /dev/null) and the pipe it reports a failed exec on.
struct ChildFds {
    int in = -1;
    int capture[2] = {-1, -1};
    int out = -1;
    int report[2] = {-1, -1};
};

// False (with errno) when one of them could not be made; none is left open then.
bool OpenChildFds(const LevelCommandCall& call, ChildFds& fds) {
    fds.in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    fds.out = call.outputFd;
    if (call.outputFd == kLevelOutputCapture) {
        if (pipe2(fds.capture, O_CLOEXEC) != 0) fds.capture[0] = fds.capture[1] = -1;
        fds.out = fds.capture[1];
    }
    if (fds.out < 0) fds.out = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fds.in >= 0 && fds.out >= 0 && pipe2(fds.report, O_CLOEXEC) == 0) return true;
    int err = errno;
    for (int fd : {fds.in, fds.capture[0], fds.capture[1], fds.report[0], fds.report[1]})
        if (fd >= 0) close(fd);
    if (fds.out >= 0 && fds.out != call.outputFd && fds.out != fds.capture[1]) close(fds.out);
    errno = err;
    return false;
}

// The started child: an exec it reports as failed, or its run supervised to the end.
LevelCommandResult AwaitChild(pid_t pid, const ChildFds& fds, int timeoutMs) {
    LevelCommandResult result;
    setpgid(pid, pid);
    int startErr = 0;
    ssize_t n;
    while ((n = read(fds.report[0], &startErr, sizeof startErr)) < 0 && errno == EINTR) {
    }
    close(fds.report[0]);
    if (n == static_cast<ssize_t>(sizeof startErr)) {
        WaitFor(pid);
        if (fds.capture[0] >= 0) close(fds.capture[0]);
        result.end = kLevelNotStarted;
        result.detail = startErr;
    } else {
        if (fds.capture[0] >= 0) fcntl(fds.capture[0], F_SETFL, O_NONBLOCK);
        result = Supervise(pid, fds.capture[0], timeoutMs);
        if (fds.capture[0] >= 0) close(fds.capture[0]);
    }
    return result;
}

}  // namespace

LevelCommandResult RunLevelCommand(const LevelCommandCall& call) {
    LevelCommandResult result;
    std::string path = LevelCommandPath(call.command);
    if (path.empty()) {
        result.end = kLevelNotFound;
        return result;
    }
    std::vector<std::string> argStrings{call.command};
    argStrings.insert(argStrings.end(), call.args.begin(), call.args.end());
    std::vector<std::string> envStrings = ChildEnvironment(call.env);
    std::vector<char*> argv = Pointers(argStrings);
    std::vector<char*> envp = Pointers(envStrings);

    ChildFds fds;
    if (!OpenChildFds(call, fds)) {
        result.end = kLevelNotStarted;
        result.detail = errno;
        return result;
    }
    // An ignored SIGCHLD inherited from the board would reap the child before it is waited for.
    struct sigaction defaultChld {
    }, previousChld{};
    defaultChld.sa_handler = SIG_DFL;
    sigemptyset(&defaultChld.sa_mask);
    sigaction(SIGCHLD, &defaultChld, &previousChld);

    pid_t pid = fork();
    if (pid == 0)
        StartChild(path.c_str(), argv.data(), envp.data(), fds.in, fds.out, fds.report[1]);
    int forkErr = errno;
    close(fds.in);
    if (fds.out != call.outputFd) close(fds.out);
    close(fds.report[1]);
    if (pid < 0) {
        if (fds.capture[0] >= 0) close(fds.capture[0]);
        close(fds.report[0]);
        sigaction(SIGCHLD, &previousChld, nullptr);
        result.end = kLevelNotStarted;
        result.detail = forkErr;
        return result;
    }
    result = AwaitChild(pid, fds, call.timeoutMs);
    sigaction(SIGCHLD, &previousChld, nullptr);
    return result;
}

std::string LevelCommandFailure(const std::string& command, const LevelCommandResult& result,
                                int timeoutMs) {
    std::string name = "Level command " + command;
    switch (result.end) {
        case kLevelDone:
            return "";
        case kLevelNotFound:
            return name + " not found";
        case kLevelNotStarted:
            return name + " could not be started: " + strerror(result.detail);
        case kLevelExitStatus:
            return name + " failed with exit status " + std::to_string(result.detail);
        case kLevelSignal:
            return name + " ended by signal " + std::to_string(result.detail);
        case kLevelTimedOut:
            return name + " still running after " + std::to_string(timeoutMs / 1000) +
                   " seconds: ended";
    }
    return "";
}
