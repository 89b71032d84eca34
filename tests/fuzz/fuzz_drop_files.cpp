// The text drop-file readers, DOOR32.SYS among them, on arbitrary file contents. The first input
// byte picks the reader (and, with its top bit, leaves the file missing); the rest is the file.
#include <cstddef>
#include <cstdint>

#include "door/runtime/caller_info.h"
#include "door/runtime/door32.h"
#include "door/runtime/door_exit.h"
#include "door/runtime/drop_files.h"
#include "door/runtime/drop_files_more.h"
#include "tests/fuzz/fuzz_dir.h"

namespace {

struct TextReaderKind {
    void (*reader)();
    const char* fileName;
};

const TextReaderKind kReaders[] = {
    {ReadDoorSys, "door.sys"},       {ReadDorinfoDef, "dorinfo1.def"},
    {ReadChainTxt, "CHAIN.TXT"},     {ReadCallinfoBbs, "callinfo.bbs"},
    {ReadSfdoorsDat, "sfdoors.dat"}, {ReadTribbsSys, "tribbs.sys"},
    {ReadDoor32Sys, "door32.sys"},
};
constexpr size_t kReaderCount = sizeof kReaders / sizeof kReaders[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const TextReaderKind& kind = kReaders[(data[0] & 0x7F) % kReaderCount];
    FuzzStartRun();
    if ((data[0] & 0x80) == 0) FuzzWriteFile(kind.fileName, data + 1, size - 1);
    try {
        kind.reader();
    } catch (const DoorExitRequest& request) {
        if (request.code != 0) __builtin_trap();
        return 0;
    }
    FuzzCheckLength(callerInfo.userName, 255, "userName");
    FuzzCheckLength(callerInfo.userAlias, 255, "userAlias");
    FuzzCheckLength(callerInfo.userPhone, 255, "userPhone");
    return 0;
}
