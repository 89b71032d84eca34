#include "door/runtime/shell_escape.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "door/runtime/door_exit.h"
#include "door/term/console.h"
#include "door/term/door_output.h"
#include "door/term/screen_repaint.h"
#include "platform/dos_files.h"

namespace {

const char kShellNotice[] = "Type EXIT to return to the door.....";

// The sysop's terminal: the device the local screen was put on, or standard input.
struct SysopTerminal {
    int fd = -1;
    bool ownFd = false;
    SysopTerminal() {
        const char* device = getenv("TAVRIN_CONSOLE");
        if (device && *device) {
            fd = open(device, O_RDWR | O_NOCTTY | O_CLOEXEC);
            ownFd = fd >= 0;
        } else if (isatty(0)) {
            fd = 0;
        }
    }
    ~SysopTerminal() {
        if (ownFd) close(fd);
    }
    int OutputFd() const { return fd == 0 && isatty(1) ? 1 : fd; }
};

bool Executable(const std::string& program) {
    struct stat st {};
    return !program.empty() && stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           access(program.c_str(), X_OK) == 0;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void StartChild(const char* program, int tty, bool jobControl) {
    if (jobControl) {
        // The shell gets the terminal's signals (Ctrl-C, Ctrl-Z), the door none of them.
        setpgid(0, 0);
        tcsetpgrp(tty, getpid());
    }
    for (int signo :
         {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU})
        signal(signo, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (tty >= 0) {
        for (int fd = 0; fd <= 2; ++fd)
            if (tty != fd) dup2(tty, fd);
    }
    // Neither the caller's line nor the door's other descriptors belong to the shell.
    close_range(3, ~0U, 0);
    char* const argv[] = {const_cast<char*>(program), nullptr};
    execv(program, argv);
    _exit(127);
}

void WaitForChild(pid_t pid, int tty, bool jobControl) {
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WUNTRACED);
        // The door's own signals only interrupt the wait; they are acted on once the shell
        // is over and the screens are back.
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 || !WIFSTOPPED(status)) return;
        // A shell stopped by its terminal would leave the door waiting for nothing.
        if (jobControl) tcsetpgrp(tty, pid);
        kill(jobControl ? -pid : pid, SIGCONT);
    }
}

std::string CurrentDirectory() {
    char* cwd = getcwd(nullptr, 0);
    std::string dir = cwd ? cwd : "";
    free(cwd);
    return dir;
}

void ReturnToDirectory(const std::string& dir) {
    if (dir.empty() || chdir(dir.c_str()) == 0) return;
    int err = errno;
    int dosError = err == EACCES || err == EPERM ? DosErrorFromErrno(err, false) : 3;
    DoorRunTimeFailure(dosError, "cannot return to directory " + dir);
}

}  // namespace

std::string FindOnPath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return name;
    const char* path = getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (Executable(candidate)) return candidate;
        if (end == std::string::npos) return name;
        start = end + 1;
    }
}

std::string ShellProgram() {
    // Only what the sysop named for the door: SHELL is set for every login, and a board that runs
    // the door on its caller's terminal would hand that caller a shell. Unset or empty, the step
    // ends at once.
    const char* comspec = getenv("COMSPEC");
    return comspec ? FindOnPath(comspec) : "";
}

bool RunShellProgram(const std::string& program) {
    if (!Executable(program)) return false;
    SysopTerminal tty;
    // Without the sysop's terminal the shell would get the door's own standard descriptors,
    // which may be the caller's connection.
    if (tty.fd < 0) return false;
    ConsoleBackend* backend = ConsoleCurrentBackend();
    backend->Suspend();
    if (int out = tty.OutputFd(); out >= 0) {
        std::string notice = std::string(kShellNotice) + "\r\n";
        ssize_t ignored = write(out, notice.data(), notice.size());
        (void)ignored;
    }

    // Blocked SIGTTOU lets the door (and the child before exec) move the terminal's foreground.
    sigset_t ttou, previousMask;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &previousMask);
    // An ignored SIGCHLD inherited from the board would make the child vanish unwaited.
    struct sigaction defaultChld {
    }, previousChld{};
    defaultChld.sa_handler = SIG_DFL;
    sigemptyset(&defaultChld.sa_mask);
    sigaction(SIGCHLD, &defaultChld, &previousChld);

    bool jobControl = tty.fd >= 0 && tcgetpgrp(tty.fd) == getpgrp();
    pid_t pid = fork();
    if (pid == 0) StartChild(program.c_str(), tty.fd, jobControl);
    if (pid > 0) {
        if (jobControl) {
            setpgid(pid, pid);
            tcsetpgrp(tty.fd, pid);
        }
        WaitForChild(pid, tty.fd, jobControl);
        if (jobControl) tcsetpgrp(tty.fd, getpgrp());
    }

    sigaction(SIGCHLD, &previousChld, nullptr);
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    backend->Resume();
    return pid > 0;
}

void DoorDropToShell() {
    // With no local terminal there is nowhere to run a shell.
    if (!ConsoleHasTerminal()) return;
    int column = ConsoleWhereX();
    int row = ConsoleWhereY();
    int foreground = DoorGetForeground();
    int background = DoorGetBackground();
    const ConsoleScreen saved = ConsoleSaveScreen();

    DoorSetColor(14, 0);
    DoorWriteLn("");
    DoorWriteLn("Your sysop has dropped to DOS.....");
    std::string dir = CurrentDirectory();

    textAttribute = 7;
    ConsoleClear();
    ConsoleWriteLn(kShellNotice);
    ConsoleFlush();
    RunShellProgram(ShellProgram());
    ReturnToDirectory(dir);

    ConsoleRestoreScreen(saved);
    ConsoleGotoXY(column, row);
    DoorRepaintWindow(saved, foreground, background, column, row);
}
