#include "platform/dos_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/random.h>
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

bool DosMayFollowLink(const DosLinkOwners& owners) {
    if (owners.link == owners.door) return true;
    bool othersMayWrite = (owners.directoryMode & (S_IWGRP | S_IWOTH)) != 0;
    return owners.directory == owners.door && !othersMayWrite;
}

bool DosSameFile(const DosFileId& a, const DosFileId& b) {
    return a.known && b.known && a.device == b.device && a.inode == b.inode;
}

namespace {

constexpr int kMaxLinks = 40;

// A directory held open by descriptor and a name in it: what a lookup ends at.
struct DirEntry {
    int dirFd = -1;
    std::string name;
    DirEntry() = default;
    DirEntry(const DirEntry&) = delete;
    DirEntry& operator=(const DirEntry&) = delete;
    ~DirEntry() {
        if (dirFd >= 0) close(dirFd);
    }
};

void SplitPath(const std::string& path, std::string& dir, std::string& name) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        dir = ".";
        name = path;
        return;
    }
    dir = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
}

// Looks path up to the entry that is no symlink, following on the way only the links that
// DosMayFollowLink allows; a relative link is looked up from the link's own directory. The entry
// need not exist (exists tells). 0 or an errno value.
int FindEntry(const std::string& path, DirEntry& at, struct stat& entry, bool& exists) {
    if (path.empty()) return ENOENT;
    std::string dir, name;
    SplitPath(path, dir, name);
    int from = AT_FDCWD;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        int dirFd = openat(from, dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        int err = errno;
        if (at.dirFd >= 0) close(at.dirFd);
        at.dirFd = dirFd;
        if (dirFd < 0) return err;
        at.name = name;
        if (name.empty() || name == "." || name == "..") return EISDIR;
        if (fstatat(dirFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return errno;
            exists = false;
            return 0;
        }
        exists = true;
        if (!S_ISLNK(entry.st_mode)) return 0;
        struct stat d {};
        if (fstat(dirFd, &d) != 0 ||
            !DosMayFollowLink({entry.st_uid, d.st_uid, d.st_mode, geteuid()}))
            return EACCES;
        char target[4096];
        ssize_t n = readlinkat(dirFd, name.c_str(), target, sizeof target - 1);
        // The target read must be the judged link's: a link never changes, so the same inode
        // still there afterwards means the same target.
        struct stat again {};
        if (n <= 0 || fstatat(dirFd, name.c_str(), &again, AT_SYMLINK_NOFOLLOW) != 0 ||
            again.st_dev != entry.st_dev || again.st_ino != entry.st_ino)
            return EACCES;
        SplitPath(std::string(target, static_cast<size_t>(n)), dir, name);
        from = dirFd;
    }
    return ELOOP;
}

int KindError(const struct stat& st) {
    return S_ISDIR(st.st_mode) ? EISDIR : EACCES;
}

DosFileId IdOf(const struct stat& st) {
    return DosFileId{true, st.st_dev, st.st_ino, st.st_mtime};
}

bool HasWriteBit(const struct stat& st) {
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

int DosOpenFile(const std::string& path, int flags, mode_t mode, DosFileId* id) {
    // A link put in place between the lookup and the open makes the open fail with ELOOP: the
    // name is looked up again, so that link is judged too.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DirEntry at;
        struct stat entry {};
        bool exists = false;
        int err = FindEntry(path, at, entry, exists);
        if (err) {
            errno = err;
            return -1;
        }
        // Judged before the open as well as after it: opening a device can act by itself (a
        // modem line raises DTR) and a FIFO would hold the door in open().
        if (exists && !S_ISREG(entry.st_mode)) {
            errno = KindError(entry);
            return -1;
        }
        int fd = openat(at.dirFd, at.name.c_str(),
                        flags | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == ELOOP) continue;
            return -1;
        }
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            err = KindError(st);
            close(fd);
            errno = err;
            return -1;
        }
        if (id) *id = IdOf(st);
        return fd;
    }
    errno = EACCES;
    return -1;
}

bool DosReadUpTo(int fd, std::string& content, size_t limit) {
    content.clear();
    char buf[16384];
    while (content.size() < limit) {
        ssize_t n = read(fd, buf, std::min(sizeof buf, limit - content.size()));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        content.append(buf, static_cast<size_t>(n));
    }
    return true;
}

bool DosFileOpensReadWrite(const std::string& path) {
    int fd = DosOpenFile(DosResolvePath(path), O_RDWR);
    if (fd < 0) return false;
    struct stat st {};
    bool writable = fstat(fd, &st) == 0 && HasWriteBit(st);
    close(fd);
    // The DOS read-only attribute: no write bit at all, whoever runs the door.
    return writable;
}

bool DosFileOpensForReading(const std::string& path) {
    if (path.empty()) return false;
    int fd = DosOpenFile(DosResolvePath(path), O_RDONLY);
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

}  // namespace

int DosAppendFile(const std::string& path, const std::string& bytes, bool create) {
    std::string resolved = DosResolvePath(path);
    // A file this call makes is made exclusively, so that it is known to be its own: one that a
    // full disk leaves empty is taken away again rather than left as an empty file.
    DirEntry made;
    int fd = -1;
    if (create) {
        struct stat entry {};
        bool exists = true;
        int err = FindEntry(resolved, made, entry, exists);
        if (err) return DosErrorForPath(resolved, err, true);
        if (!exists)
            fd = openat(made.dirFd, made.name.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                        0644);
        if (fd < 0) made.name.clear();
    }
    if (fd < 0) fd = DosOpenFile(resolved, O_WRONLY | O_APPEND);
    if (fd < 0) return DosErrorForPath(resolved, errno, true);
    struct stat st {};
    if (fstat(fd, &st) != 0 || !HasWriteBit(st)) {
        close(fd);
        return 5;
    }
    size_t written = 0;
    int err = WriteAll(fd, bytes, &written);
    if (err && written > 0) {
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
    bool leftEmpty = err && !made.name.empty() && fstat(fd, &st) == 0 && st.st_size == 0;
    if (close(fd) != 0 && err == 0) err = errno;
    if (leftEmpty) unlinkat(made.dirFd, made.name.c_str(), 0);
    return err ? DosErrorFromErrno(err, true) : 0;
}

int DosCreateNewFile(const std::string& path, const std::string& bytes) {
    std::string resolved = DosResolvePath(path);
    // A link the door may follow (one forms.dat for several node directories) has the file made
    // where it points.
    DirEntry at;
    struct stat entry {};
    bool exists = false;
    int err = FindEntry(resolved, at, entry, exists);
    if (err) return DosErrorForPath(resolved, err, true);
    if (exists) return kDosFileExists;
    int fd = openat(at.dirFd, at.name.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return errno == EEXIST ? kDosFileExists : DosErrorForPath(resolved, errno, true);
    size_t written = 0;
    err = WriteAll(fd, bytes, &written);
    // Made by this call and not whole: gone again, so the next attempt writes it complete
    // instead of finding a torn header and taking it as the file; not once another node has
    // added to it.
    struct stat st {};
    bool onlyOurs = err && fstat(fd, &st) == 0 && st.st_size == static_cast<off_t>(written);
    if (close(fd) != 0 && err == 0) err = errno;
    if (onlyOurs) unlinkat(at.dirFd, at.name.c_str(), 0);
    return err ? DosErrorFromErrno(err, true) : 0;
}

namespace {

// A new file of a name no one else uses, in the directory; -1 with errno on failure.
int MakeTemporary(int dirFd, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned int r = 0;
        if (getrandom(&r, sizeof r, 0) != sizeof r)
            r = static_cast<unsigned int>(getpid()) * 7919u + static_cast<unsigned int>(attempt);
        char text[32];
        snprintf(text, sizeof text, ".tavrin-%08x", r);
        name = text;
        int fd = openat(dirFd, text, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Replaces the entry at.name of at.dirFd by a file of bytes made beside it. old is the file
// replaced (its owner, group and mode carry over), or null for a new name; guard, when given, is
// what the entry must still be just before the rename.
int ReplaceEntry(const DirEntry& at, const struct stat* old, const std::string& bytes,
                 const struct stat* guard) {
    if (old) {
        if (!S_ISREG(old->st_mode) || !HasWriteBit(*old)) return 5;
        // Renaming over a file needs only the directory's permission: one the door may not
        // write (another user's DOOR.SYS) is refused as writing it in place would be.
        if (faccessat(at.dirFd, at.name.c_str(), W_OK, 0) != 0)
            return DosErrorFromErrno(errno, true);
    }
    std::string temporary;
    int fd = MakeTemporary(at.dirFd, temporary);
    if (fd < 0) return DosErrorFromErrno(errno, true);
    // The board reads the file back as its own user: the new file keeps the old one's owner,
    // group and mode (the owner only where the door may give it, as when it runs as root).
    if (old && fchown(fd, old->st_uid, old->st_gid) != 0) {
        int ignored = fchown(fd, static_cast<uid_t>(-1), old->st_gid);
        (void)ignored;
    }
    fchmod(fd, old ? (old->st_mode & 07777) : 0644);
    int err = WriteAll(fd, bytes);
    if (err == 0 && fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && err == 0) err = errno;
    int result = err ? DosErrorFromErrno(err, true) : 0;
    if (result == 0 && guard) {
        struct stat now {};
        if (fstatat(at.dirFd, at.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            now.st_dev != guard->st_dev || now.st_ino != guard->st_ino)
            result = 5;
    }
    if (result == 0 && renameat(at.dirFd, temporary.c_str(), at.dirFd, at.name.c_str()) != 0)
        result = DosErrorFromErrno(errno, true);
    if (result) unlinkat(at.dirFd, temporary.c_str(), 0);
    return result;
}

}  // namespace

int DosReplaceFile(const std::string& path, const std::string& bytes) {
    std::string resolved = DosResolvePath(path);
    DirEntry at;
    struct stat entry {};
    bool exists = false;
    int err = FindEntry(resolved, at, entry, exists);
    if (err) return DosErrorForPath(resolved, err, true);
    return ReplaceEntry(at, exists ? &entry : nullptr, bytes, nullptr);
}

int DosReplaceSameFile(const std::string& path, const std::string& bytes,
                       const DosFileId& expected) {
    std::string resolved = DosResolvePath(path);
    DirEntry at;
    std::string dir;
    SplitPath(resolved, dir, at.name);
    at.dirFd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (at.dirFd < 0) return DosErrorForPath(resolved, errno, true);
    struct stat named {};
    if (fstatat(at.dirFd, at.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return DosErrorForPath(resolved, errno, true);
    DosFileId now;
    int fd = DosOpenFile(resolved, O_RDONLY, 0, &now);
    if (fd < 0) return DosErrorForPath(resolved, errno, true);
    struct stat file {};
    bool same = fstat(fd, &file) == 0 && DosSameFile(now, expected);
    close(fd);
    if (!same) return 5;
    return ReplaceEntry(at, &file, bytes, &named);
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
