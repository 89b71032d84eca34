#include "door/app/moduser.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_files.h"

namespace {

constexpr char kModUserName[] = "MODUSER.DAT";

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

int WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        done += static_cast<size_t>(n);
    }
    return 0;
}

// A fresh name beside the target that nobody else can have taken: O_EXCL refuses any existing
// entry (a link planted there included), so the next number is tried.
int CreateTemporary(int dirFd, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = std::string(".") + kModUserName + "." + std::to_string(getpid()) + "." +
               std::to_string(attempt);
        int fd =
            openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

std::string ModUserText(int securityLevel, int minutesAdded) {
    std::string text = "0\r\n" + std::to_string(securityLevel) + "\r\n";
    for (int line = 3; line <= 8; ++line) text += "\r\n";
    return text + std::to_string(minutesAdded) + "\r\n";
}

int WriteModUserFile(const std::string& dir, const std::string& text) {
    std::string resolvedDir = DosResolvePath(dir.empty() ? "./" : dir);
    Fd dirFd(open(resolvedDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() < 0)
        return errno == ENOENT || errno == ENOTDIR ? 3 : DosErrorFromErrno(errno, true);
    // The board may have left a MODUSER.DAT of another spelling; the one it finds is replaced.
    std::string target =
        DosResolvePath(resolvedDir + (DosEndsWithSeparator(resolvedDir) ? "" : "/") + kModUserName);
    target = target.substr(target.rfind('/') + 1);
    std::string tmpName;
    Fd fd(CreateTemporary(dirFd.get(), tmpName));
    if (fd.get() < 0) return DosErrorFromErrno(errno, true);
    struct stat st {};
    int err = 0;
    // What was created must be the plain new file asked for, nothing swapped in under the name.
    if (fstat(fd.get(), &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_size != 0)
        err = EACCES;
    if (err == 0) err = WriteAll(fd.get(), text);
    if (err == 0 && fsync(fd.get()) != 0) err = errno;
    if (close(fd.Release()) != 0 && err == 0) err = errno;
    if (err == 0 && renameat(dirFd.get(), tmpName.c_str(), dirFd.get(), target.c_str()) != 0)
        err = errno;
    if (err) {
        unlinkat(dirFd.get(), tmpName.c_str(), 0);
        return DosErrorFromErrno(err, true);
    }
    return 0;
}
