#pragma once
// door.cfg and sysop.ctl as the setup program writes them: one answer a line, each ended by
// CR LF, in the current directory under their fixed names, replacing any earlier file.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct DoorCfgAnswers {
    std::string bbsSoftware;
    std::string dropFilePath;
    std::string bbsName;
    std::string sysopFullName;
    int32_t lockedBaudRate = 0;
};

constexpr int kSysopCtlLines = 13;
using SysopCtlAnswers = std::array<std::string, kSysopCtlLines>;

// The five lines of door.cfg: the four answers as typed, then the rate in decimal.
std::string DoorCfgBytes(const DoorCfgAnswers& answers);
// The thirteen lines of sysop.ctl, every answer as typed.
std::string SysopCtlBytes(const SysopCtlAnswers& answers);

// Replaces the file in the current directory. Returns 0 or the DOS error number: 5 for a
// read-only file or directory, 101 when the disk is full.
int SetupReplaceFile(const std::string& name, const std::string& bytes);

// The first count lines of an existing file in the current directory, read as the door reads
// it; false, and no lines, when there is none to read.
bool SetupReadCurrentLines(const std::string& name, int count, std::vector<std::string>& lines);

// Write the files under the run-time failure stop.
void WriteDoorCfg(const DoorCfgAnswers& answers);
void WriteSysopCtl(const SysopCtlAnswers& answers);
