// door.cfg through LoadDoorConfig and sysop.ctl through its parser, on arbitrary contents.
// Input: one flag byte, then
//   bit 0 clear: a 16-bit little-endian length, that many bytes of door.cfg, and the rest, which
//     is written as every drop file (bit 1 adds "/L", or "/l" with bit 3, and the rest is typed
//     as the local name instead; bit 2 leaves the command line without parameters);
//   bit 0 set: the rest is sysop.ctl (bit 1 reads it from the file as the door does).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "door/app/sysop_control.h"
#include "door/runtime/caller_info.h"
#include "door/runtime/door_config.h"
#include "door/runtime/door_exit.h"
#include "tests/fuzz/fuzz_console.h"
#include "tests/fuzz/fuzz_dir.h"

namespace {

const char* const kDropFileNames[] = {
    "door.sys",   "dorinfo1.def", "CHAIN.TXT", "callinfo.bbs", "sfdoors.dat",
    "tribbs.sys", "pcboard.sys",  "USERS",     "door32.sys",
};

[[noreturn]] void Fail(const char* what) {
    fprintf(stderr, "%s\n", what);
    abort();
}

// The lines as the reading rules give them: up to CR, CR LF or LF, nothing after Ctrl-Z.
std::string NthLine(const std::string& bytes, int n) {
    std::string text = bytes.substr(0, bytes.find('\x1A'));
    size_t pos = 0;
    for (int line = 1; pos < text.size(); ++line) {
        size_t stop = std::min(text.find_first_of("\r\n", pos), text.size());
        if (line == n) return text.substr(pos, stop - pos);
        pos = stop;
        if (pos < text.size() && text[pos++] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    return {};
}

void CheckSysopControl(const std::string& bytes, int result, const SysopControl& c) {
    if (result != 0 && result != 106) Fail("sysop.ctl gave an error other than 106");
    if (result != 0) return;
    const std::string* textLines[] = {
        &c.sysopName,
        &c.allowComments,
        &c.allowUpgrades,
        nullptr,
        nullptr,
        &c.newUserPassword,
        &c.useDisclaimer,
        &c.compareWithDropFile,
        &c.usePhoneLockout,
        &c.runsTriBbs,
        &c.useSysdefForm,
        &c.useInternalForms,
    };
    for (int line = 1; line <= 12; ++line) {
        const std::string* field = textLines[line - 1];
        if (!field) continue;
        if (field->size() > 255) Fail("a sysop.ctl text field holds more than 255 bytes");
        if (*field != NthLine(bytes, line).substr(0, 255))
            Fail("a sysop.ctl text field is not its line");
    }
}

void FuzzSysopControl(uint8_t flags, const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if ((flags & 2) == 0) {
        SysopControl control;
        CheckSysopControl(bytes, ParseSysopControl(bytes, control), control);
        return;
    }
    FuzzWriteFile("sysop.ctl", data, size);
    sysopControl = SysopControl{};
    int code = 0;
    try {
        ReadSysopControl();
    } catch (const DoorExitRequest& request) {
        code = request.code;
    }
    CheckSysopControl(bytes, code, sysopControl);
}

void FuzzDoorCfg(uint8_t flags, const uint8_t* data, size_t size) {
    if (size < 2) return;
    size_t cfgSize = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
    const uint8_t* cfg = data + 2;
    const uint8_t* rest = cfg + cfgSize;
    size_t restSize = size - 2 - cfgSize;
    bool local = (flags & 2) != 0;
    FuzzWriteFile("door.cfg", cfg, cfgSize);
    if (!local)
        for (const char* name : kDropFileNames) FuzzWriteFile(name, rest, restSize);
    FuzzStartConsole(local ? rest : nullptr, local ? restSize : 0, true);
    doorArgs.clear();
    if ((flags & 4) == 0) doorArgs.push_back("door.cfg");
    if (local) doorArgs.push_back((flags & 8) ? "/l" : "/L");
    try {
        LoadDoorConfig();
    } catch (const DoorExitRequest& request) {
        if (request.code != 0 && request.code != kFuzzKeysGone) Fail("door.cfg ended with a code");
        return;
    }
    FuzzCheckLength(doorConfig.dropFilePath, 256, "dropFilePath");
    FuzzCheckLength(callerInfo.userName, 255, "userName");
    FuzzCheckLength(callerInfo.userAlias, 255, "userAlias");
    if (local) {
        if (callerInfo.userName.empty()) Fail("the local logon took an empty name");
        if (callerInfo.baudRate != 0) Fail("a local logon is not local");
    } else if (doorConfig.dropFilePath.empty() ||
               (doorConfig.dropFilePath.back() != '/' && doorConfig.dropFilePath.back() != '\\')) {
        Fail("dropFilePath does not end with a separator");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FuzzStartRun();
    // door.cfg, sysop.ctl and a drop directory of "." all lie in the scratch directory.
    FuzzEnterScratch();
    uint8_t flags = data[0];
    if (flags & 1)
        FuzzSysopControl(flags, data + 1, size - 1);
    else
        FuzzDoorCfg(flags, data + 1, size - 1);
    return 0;
}
