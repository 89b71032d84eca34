#include "platform/dos_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The entry of dir whose name equals name regardless of case; name itself when it exists as
// spelled or when nothing matches.
std::string MatchComponent(const std::string& dir, const std::string& name) {
    if (name == "." || name == "..") return name;
    struct stat st {};
    if (lstat(JoinPath(dir, name).c_str(), &st) == 0) return name;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return name;
    std::string found = name;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

}  // namespace

std::string DosResolvePath(const std::string& path) {
    std::string p = path;
    for (char& c : p)
        if (c == '\\') c = '/';
    std::string dir = !p.empty() && p[0] == '/' ? "/" : "";
    size_t start = 0;
    while (start < p.size()) {
        size_t slash = p.find('/', start);
        if (slash == std::string::npos) slash = p.size();
        std::string part = p.substr(start, slash - start);
        if (!part.empty()) dir = JoinPath(dir, MatchComponent(dir, part));
        start = slash + 1;
    }
    if (dir.empty()) return DosEndsWithSeparator(path) ? "./" : ".";
    if (DosEndsWithSeparator(path) && dir.back() != '/') dir += "/";
    return dir;
}

bool DosEndsWithSeparator(const std::string& path) {
    return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

bool DosFileOpensReadWrite(const std::string& path) {
    std::string resolved = DosResolvePath(path);
    struct stat st {};
    if (stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The DOS read-only attribute: no write bit at all, whoever runs the door.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    int fd = open(resolved.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool DosFileOpensForReading(const std::string& path) {
    if (path.empty()) return false;
    std::string resolved = DosResolvePath(path);
    struct stat st {};
    // Only a regular file can be a drop file or a screen; a FIFO would block the open.
    if (stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    int fd = open(resolved.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    close(fd);
    return true;
}

int DosErrorForPath(const std::string& path, int err, bool writing) {
    if (err == ENOENT) {
        size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0) {
            struct stat st {};
            if (stat(path.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 3;
        }
    }
    return DosErrorFromErrno(err, writing);
}

int DosErrorFromErrno(int err, bool writing) {
    switch (err) {
        case ENOENT:
            return 2;
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG:
            return 3;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
        case EEXIST:
        case ENXIO:
            return 5;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return 101;
        default:
            return writing ? 101 : 100;
    }
}

bool DosReadWholeFile(const std::string& path, std::string& content, bool* opened) {
    if (opened) *opened = false;
    std::string resolved = DosResolvePath(path);
    int fd = open(resolved.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    // A directory, FIFO or device is no file to read; a FIFO would block the door.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        return false;
    }
    if (opened) *opened = true;
    content.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int saved = errno;
            close(fd);
            errno = saved;
            return false;
        }
        if (n == 0) break;
        content.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

namespace {

int WriteAll(int fd, const std::string& bytes, size_t* written = nullptr) {
    size_t done = 0;
    int err = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (written) *written = done;
    return err;
}

bool HasWriteBit(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return true;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

int DosAppendFile(const std::string& path, const std::string& bytes, bool create) {
    std::string resolved = DosResolvePath(path);
    if (!HasWriteBit(resolved)) return 5;
    // O_NONBLOCK: a FIFO put where a log should be must not hang the door.
    int fd =
        open(resolved.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | (create ? O_CREAT : 0), 0644);
    if (fd < 0) return DosErrorForPath(resolved, errno, true);
    struct stat st {};
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    size_t written = 0;
    int err = WriteAll(fd, bytes, &written);
    if (err && regular && written > 0) {
        // A full disk took part of the line: cut the piece off again, so the next record does
        // not follow half a one. Appending leaves the offset just behind the piece, so it is
        // cut only while it is still the end of the file: another node's line is never touched.
        off_t end = lseek(fd, 0, SEEK_CUR);
        off_t start = end - static_cast<off_t>(written);
        if (end > 0 && start >= 0 && fstat(fd, &st) == 0 && st.st_size == end) {
            int ignored = ftruncate(fd, start);
            (void)ignored;
        }
    }
    if (close(fd) != 0 && err == 0) err = errno;
    return err ? DosErrorFromErrno(err, true) : 0;
}

namespace {

// Where a chain of symlinks ends: a file kept elsewhere on purpose (one forms.dat for several
// node directories) is created there. A name that is no symlink is returned as it is.
std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        char target[4096];
        ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0) break;
        std::string next(target, static_cast<size_t>(n));
        size_t slash = path.rfind('/');
        if (next[0] != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
        path = next;
    }
    return path;
}

}  // namespace

int DosCreateNewFile(const std::string& path, const std::string& bytes) {
    std::string resolved = FollowLinks(DosResolvePath(path));
    int fd = open(resolved.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return errno == EEXIST ? kDosFileExists : DosErrorForPath(resolved, errno, true);
    size_t written = 0;
    int err = WriteAll(fd, bytes, &written);
    // Made by this call and not whole: gone again, so the next attempt writes it complete
    // instead of finding a torn header and taking it as the file; not once another node has
    // added to it.
    struct stat st {};
    bool onlyOurs = err && fstat(fd, &st) == 0 && st.st_size == static_cast<off_t>(written);
    if (close(fd) != 0 && err == 0) err = errno;
    if (onlyOurs) unlink(resolved.c_str());
    return err ? DosErrorFromErrno(err, true) : 0;
}

int DosReplaceFile(const std::string& path, const std::string& bytes) {
    std::string resolved = DosResolvePath(path);
    if (!HasWriteBit(resolved)) return 5;
    // A symlink (a file kept elsewhere on purpose) stays: the file it leads to is replaced, in
    // its own directory. Only a device behind a link is written straight through.
    resolved = FollowLinks(resolved);
    struct stat target {};
    if (stat(resolved.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
        int fd = open(resolved.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK);
        if (fd < 0) return DosErrorFromErrno(errno, true);
        int err = WriteAll(fd, bytes);
        if (close(fd) != 0 && err == 0) err = errno;
        return err ? DosErrorFromErrno(err, true) : 0;
    }
    // Renaming over a file needs only the directory's permission: one the door may not write
    // (another user's DOOR.SYS) is refused as writing it in place would be.
    if (access(resolved.c_str(), F_OK) == 0 && access(resolved.c_str(), W_OK) != 0)
        return DosErrorFromErrno(errno, true);
    size_t slash = resolved.rfind('/');
    std::string dir = slash == std::string::npos ? "." : resolved.substr(0, slash + 1);
    std::string tmpl = (slash == std::string::npos ? std::string() : dir) + ".tavrin-XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return DosErrorForPath(resolved, errno, true);
    struct stat st {};
    bool existed = stat(resolved.c_str(), &st) == 0;
    // The board reads the file back as its own user: the new file keeps the old one's owner,
    // group and mode (the owner only where the door may give it, as when it runs as root).
    if (existed && fchown(fd, st.st_uid, st.st_gid) != 0) {
        int ignored = fchown(fd, static_cast<uid_t>(-1), st.st_gid);
        (void)ignored;
    }
    fchmod(fd, existed ? (st.st_mode & 07777) : 0644);
    int err = WriteAll(fd, bytes);
    if (err == 0 && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && rename(name.data(), resolved.c_str()) != 0) err = errno;
    if (err) {
        unlink(name.data());
        return DosErrorFromErrno(err, true);
    }
    return 0;
}

std::string DosShownPath(const std::string& path) {
    // Backslashes separate directories here as slashes do; shown as slashes, the name is one
    // the sysop can look up ("nwork\callers.log" joined to a Linux path).
    std::string name = path;
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty() || name[0] == '/') return name;
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) return name;
    std::string shown = std::string(cwd) + (std::string(cwd) == "/" ? "" : "/") + name;
    free(cwd);
    return shown;
}
