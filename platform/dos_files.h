#pragma once
// Files as the door's DOS-era formats expect them: "\" and "/" both separate directories, names
// match whatever their letter case, and a file without a write bit counts as read-only even for
// root. DOS error numbers are derived from errno here.
#include <cstdio>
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

// Reads a whole file; false with errno set on failure. opened, when given, tells a fault of the
// disk while reading (true) from a file that would not open (false).
bool DosReadWholeFile(const std::string& path, std::string& content, bool* opened = nullptr);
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
// existing name's spelling. Returns 0 or the DOS error number.
int DosReplaceFile(const std::string& path, const std::string& bytes);
