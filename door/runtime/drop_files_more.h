#pragma once
// CALLINFO.BBS, SFDOORS.DAT, TRIBBS.SYS and the binary PCBOARD.SYS with its USERS file. The
// readers themselves are declared with the others in drop_files.h.
#include <cstdint>
#include <string>

#include "door/runtime/drop_files.h"

// Removes blanks (0x20 only) from the start, then from the end.
void TrimSpaces(std::string& text);

constexpr size_t kPcboardSysRecordSize = 128;
constexpr size_t kUsersRecordSize = 400;
