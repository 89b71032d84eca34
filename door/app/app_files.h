#pragma once
#include <string>

// True when the file opens for reading and writing at this moment (a read-only file does not).
bool FileExists(const std::string& name);
// Appends the line and CR LF to the board's caller log when the board runs TriBBS.
void LogCaller(const std::string& line);
// Appends bytes to a file with one write, or stops the door with the DOS error number.
void AppendOrStop(const std::string& name, const std::string& bytes, bool create);
