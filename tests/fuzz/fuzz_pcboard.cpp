// PCBOARD.SYS and USERS on arbitrary contents. Input: one flag byte (bit 0 leaves PCBOARD.SYS
// missing, bit 1 leaves USERS missing), a 16-bit little-endian length of the PCBOARD.SYS part,
// that many bytes of PCBOARD.SYS, and the rest as USERS.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "door/runtime/caller_info.h"
#include "door/runtime/door_exit.h"
#include "door/runtime/drop_files.h"
#include "door/runtime/drop_files_more.h"
#include "tests/fuzz/fuzz_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    uint8_t flags = data[0];
    size_t sysSize = std::min<size_t>(data[1] | (data[2] << 8), size - 3);
    const uint8_t* sys = data + 3;
    const uint8_t* users = sys + sysSize;
    size_t usersSize = size - 3 - sysSize;
    FuzzStartRun();
    if ((flags & 1) == 0) FuzzWriteFile("pcboard.sys", sys, sysSize);
    if ((flags & 2) == 0) FuzzWriteFile("USERS", users, usersSize);
    try {
        ReadPcboardSys();
    } catch (const DoorExitRequest& request) {
        if (request.code != 0) __builtin_trap();
        return 0;
    }
    // The fixed fields bound what a filled record can hold.
    FuzzCheckLength(callerInfo.userName, 25, "userName");
    FuzzCheckLength(callerInfo.userAlias, 25, "userAlias");
    FuzzCheckLength(callerInfo.userPhone, 13, "userPhone");
    if (callerInfo.securityLevel < 0 || callerInfo.securityLevel > 255) __builtin_trap();
    return 0;
}
