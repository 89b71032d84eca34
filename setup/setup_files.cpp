/*
 * Builds each file's bytes in memory and hands them over in a single replacement. WriteDoorCfg and
 * WriteSysopCtl send a nonzero error from SetupReplaceFile to the run-time failure stop, which
 * never returns, so coming back from them means no error was reported.
 */
#include "setup/setup_files.h"

#include <sys/stat.h>

#include "door/runtime/text_reader.h"
#include "platform/dos_files.h"
#include "setup/setup_exit.h"

namespace {

constexpr const char* kCrLf = "\r\n";

bool HasWriteBit(const struct stat& st) {
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

void WriteUnderFailureStop(const std::string& name, const std::string& bytes) {
    int error = SetupReplaceFile(name, bytes);
    if (error != 0) SetupRunTimeFailure(error, "writing " + name);
}

}  // namespace

std::string DoorCfgBytes(const DoorCfgAnswers& answers) {
    std::string out;
    for (const std::string* line :
         {&answers.bbsSoftware, &answers.dropFilePath, &answers.bbsName, &answers.sysopFullName})
        out += *line + kCrLf;
    out += std::to_string(answers.lockedBaudRate) + kCrLf;
    return out;
}

std::string SysopCtlBytes(const SysopCtlAnswers& answers) {
    std::string out;
    for (const std::string& line : answers) out += line + kCrLf;
    return out;
}

int SetupReplaceFile(const std::string& name, const std::string& bytes) {
    // A directory without a write bit is a write-protected disk, also for root, who could
    // otherwise still create the new file in it. A symlink is written through and needs none.
    std::string resolved = DosResolvePath(name);
    struct stat entry {};
    // lstat looks at the entry itself, where stat would follow the link. When it fails, as for a
    // file that does not exist yet, the directory check below applies.
    bool isLink = lstat(resolved.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
    struct stat dir {};
    // One write bit of owner, group or others is enough: mode 0555 gives 5, mode 0755 goes on to
    // the replacement.
    if (!isLink && stat(".", &dir) == 0 && !HasWriteBit(dir)) return 5;
    return DosReplaceFile(name, bytes);
}

bool SetupReadCurrentLines(const std::string& name, int count, std::vector<std::string>& lines) {
    lines.clear();
    TextReader reader;
    if (!TextReaderOpen(reader, name) || reader.failed) return false;
    // On true, lines holds exactly count entries, however short the file is.
    for (int i = 0; i < count; ++i) lines.push_back(ReadTextLine(reader));
    return true;
}

void WriteDoorCfg(const DoorCfgAnswers& answers) {
    WriteUnderFailureStop("door.cfg", DoorCfgBytes(answers));
}

void WriteSysopCtl(const SysopCtlAnswers& answers) {
    WriteUnderFailureStop("sysop.ctl", SysopCtlBytes(answers));
}
