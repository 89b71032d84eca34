#pragma once
// Files as the door's DOS-era formats expect them: "\" and "/" both separate directories, names
// match whatever their letter case, and a file without a write bit counts as read-only even for
// root. DOS error numbers are derived from errno here.
#include <sys/types.h>

#include <cstdio>
#include <ctime>
#include <string>

// The path with "\" turned into "/", each existing component matched regardless of case. A
// component that does not exist keeps the spelling given, so new files get the door's name.
std::string DosResolvePath(const std::string& path);
// The path as a message should show it: with slashes for separators, and a relative one joined
// to the current directory, so the sysop can tell which directory the door was started in.
std::string DosShownPath(const std::string& path);
// True when the path ends with "\" or "/".
bool DosEndsWithSeparator(const std::string& path);

// True when an existing file can be opened for reading and writing (and has a write bit).
bool DosFileOpensReadWrite(const std::string& path);
// True when path is not empty and the file opens for reading.
bool DosFileOpensForReading(const std::string& path);

// The DOS error number for an errno value: 2 file not found, 3 path not found, 5 access denied,
// 100 disk read error, 101 disk write error.
int DosErrorFromErrno(int err, bool writing);
// The same for a failed open of path: a missing directory gives 3 rather than 2.
int DosErrorForPath(const std::string& path, int err, bool writing);

// Who owns a symbolic link and the directory it lies in, and whom the door runs as.
struct DosLinkOwners {
    uid_t link = 0;
    uid_t directory = 0;
    mode_t directoryMode = 0;
    uid_t door = 0;
};
// The rule the kernel can apply to links in sticky directories, kept here whatever the system's
// setting: a link is followed when the door's user owns it, or when it lies in a directory that
// only that user can write (so nobody else can have put it there).
bool DosMayFollowLink(const DosLinkOwners& owners);

// Which file a descriptor is, and when it was last written.
struct DosFileId {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    time_t modified = 0;
};
bool DosSameFile(const DosFileId& a, const DosFileId& b);

// Opens a file by name the way every file the door or the setup program names is opened: a
// symlink is followed only where DosMayFollowLink allows it, and the descriptor is checked to be a
// regular file. Returns the descriptor, or -1 with errno: EACCES for a refused link or a file of
// another kind (a device, a FIFO), EISDIR for a directory. id, when given, gets the file's id.
int DosOpenFile(const std::string& path, int flags, mode_t mode = 0644, DosFileId* id = nullptr);
// Reads from fd, from where it stands, until the end or limit bytes; false with errno on a fault.
bool DosReadUpTo(int fd, std::string& content, size_t limit);
// Appends bytes with one write() so that lines from several nodes never interleave.
// Returns 0 or the DOS error number. The file must exist unless create is set.
int DosAppendFile(const std::string& path, const std::string& bytes, bool create);
// What DosCreateNewFile returns when the name is taken already (by any kind of file).
constexpr int kDosFileExists = -1;
// Creates a file that must not exist yet and writes bytes to it with one write: of several nodes
// creating it at the same moment exactly one succeeds. Returns 0, kDosFileExists or the DOS
// error number.
int DosCreateNewFile(const std::string& path, const std::string& bytes);
// Writes a whole file through a temporary file in the same directory and a rename, keeping the
// existing name's spelling. A symlink the door may follow stays: the file it leads to is replaced
// in its own directory. Returns 0 or the DOS error number.
int DosReplaceFile(const std::string& path, const std::string& bytes);
// Replaces the file at path only while it is still the file expected (opened through the name,
// links as DosOpenFile follows them): the temporary file is made beside the name and renamed over
// it, never in a link's directory of destination. Another file there by now is refused with 5,
// nothing written. Returns 0 or the DOS error number.
int DosReplaceSameFile(const std::string& path, const std::string& bytes,
                       const DosFileId& expected);
