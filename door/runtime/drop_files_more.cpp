#include "door/runtime/drop_files_more.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "door/runtime/caller_info.h"
#include "door/runtime/door_exit.h"
#include "door/runtime/text_reader.h"
#include "platform/dos_files.h"

void TrimSpaces(std::string& text) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(0, start);
    // The text now starts with a character that is not a blank, so the search finds one. "  AB C "
    // ends as "AB C", with the inner blank kept.
    text.erase(text.find_last_not_of(' ') + 1);
}

namespace {

struct RateCode {
    int32_t code;
    int32_t baudRate;
};

const RateCode kCallinfoRates[] = {
    {0, 2400}, {1, 300}, {2, 1200}, {3, 9600}, {4, 19200}, {5, 0}, {6, 38400},
};

// Boards write codes past the table for any faster rate (7 and up): only 5 is a local caller,
// so those are remote, at a rate that only shows on the status line and paces a real UART.
constexpr int32_t kCallinfoOtherRate = 38400;

int32_t CallinfoRateForCode(int32_t code) {
    for (const RateCode& r : kCallinfoRates)
        if (r.code == code) return r.baudRate;
    return kCallinfoOtherRate;
}

// Leading blanks skipped, the rest a plain whole number; anything else is code 0.
int32_t CallinfoRateCode(const std::string& line) {
    size_t start = line.find_first_not_of(' ');
    int32_t code = 0;
    // The test for an all-blank line must stand first, because substr throws when its start is
    // npos.
    if (start == std::string::npos || !ParseWholeNumber(line.substr(start), code)) return 0;
    return code;
}

// Keeps the low 16 bits, so 300 stays 300 and 65537 becomes 1.
int16_t Low16(int32_t value) {
    return static_cast<int16_t>(value);
}

void TakeCallinfoBbs(TextReader& r) {
    CallerInfo& c = callerInfo;
    c.userName = ReadTextLine(r);  // 1
    c.userAlias = c.userName;
    c.baudRate = CallinfoRateForCode(CallinfoRateCode(ReadTextLine(r)));  // 2
    SkipLine(r);
    c.securityLevel = Low16(ReadNumberLine(r));             // 4
    c.minutesLeft = Low16(ReadNumberLine(r));               // 5
    c.ansiGraphics = FlagLineIs(ReadTextLine(r), "COLOR");  // 6
    for (int line = 7; line <= 16; ++line) SkipLine(r);
    c.userPhone = ReadTextLine(r);  // 17
    for (int line = 18; line <= 28; ++line) SkipLine(r);
    c.comPort = PortLine(ReadTextLine(r));  // 29
    for (int line = 30; line <= 34; ++line) SkipLine(r);
    ReadNumberLine(r);  // 35: must be a number, not used
}

void TakeSfdoorsDat(TextReader& r) {
    CallerInfo& c = callerInfo;
    SkipLine(r);
    c.userName = ReadTextLine(r);  // 2
    c.userAlias = c.userName;
    SkipLine(r);
    SkipLine(r);
    c.baudRate = ReadNumberLine(r);            // 5
    c.comPort = Low16(ReadNumberLine(r));      // 6
    c.minutesLeft = Low16(ReadNumberLine(r));  // 7
    SkipLine(r);
    SkipLine(r);
    c.ansiGraphics = FlagLineIs(ReadTextLine(r), "TRUE");  // 10
    c.securityLevel = Low16(ReadNumberLine(r));            // 11
    for (int line = 12; line <= 23; ++line) SkipLine(r);
    ReadNumberLine(r);  // 24: must be a number, not used
}

void TakeTribbsSys(TextReader& r) {
    CallerInfo& c = callerInfo;
    SkipLine(r);
    c.userName = ReadTextLine(r);  // 2
    SkipLine(r);
    c.securityLevel = Low16(ReadNumberLine(r));  // 4
    SkipLine(r);
    c.ansiGraphics = FlagLineIs(ReadTextLine(r), "Y");  // 6
    c.minutesLeft = Low16(ReadNumberLine(r));           // 7
    for (int line = 8; line <= 10; ++line) SkipLine(r);
    ReadNumberLine(r);                     // 11: must be a number, not used
    c.comPort = Low16(ReadNumberLine(r));  // 12
    c.baudRate = ReadNumberLine(r);        // 13
    for (int line = 14; line <= 18; ++line) SkipLine(r);
    c.userAlias = ReadTextLine(r);  // 19
}

// Fixed-size records of a binary drop file, read with positioned reads so that a USERS file of
// any size costs one record. Only a regular file: a FIFO in place of the file cannot stall the
// start-up.
int OpenRecords(const std::string& path) {
    return DosOpenFile(DosResolvePath(path), O_RDONLY);
}

// True only when the whole record was there.
bool ReadRecord(int fd, int64_t offset, size_t size, std::string& record) {
    record.assign(size, '\0');
    size_t done = 0;
    while (done < size) {
        // pread may deliver less than asked for, so each round continues after the bytes already
        // held. The end of the file before the record is full returns 0 and counts as failure.
        ssize_t n = pread(fd, record.data() + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

int16_t LittleEndian16(const std::string& bytes, size_t offset) {
    // Both bytes go through uint8_t because char may be signed, and a byte of 0x80 or more would
    // then spread its sign over the other half. Bytes 2C 01 give 0x012C, or 300; FF FF gives -1.
    // The caller must make sure that offset + 1 lies inside the record.
    auto low = static_cast<uint8_t>(bytes[offset]);
    auto high = static_cast<uint8_t>(bytes[offset + 1]);
    return static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
}

std::string TrimmedField(const std::string& bytes, size_t offset, size_t size) {
    std::string field = bytes.substr(offset, size);
    TrimSpaces(field);
    return field;
}

// Offsets count from 0 and are not checked here, so both records must have their full size;
// ReadPcboardSys makes sure of that.
void TakePcboardFields(const std::string& sys, const std::string& user) {
    CallerInfo& c = callerInfo;
    // The port is stored as a digit character: '2' is 0x32 and gives 2, '0' gives port 0.
    c.comPort = static_cast<int16_t>(static_cast<uint8_t>(sys[125]) - 0x30);
    int32_t speed = 0;
    // A speed field that holds no whole number means rate 0, a local caller.
    c.baudRate = ParseWholeNumber(TrimmedField(sys, 18, 5), speed) ? speed : 0;
    c.userName = TrimmedField(sys, 84, 25);
    c.userAlias = c.userName;
    c.ansiGraphics = sys[11] == 'Y';
    // The level is one unsigned byte, so 200 stays 200 instead of turning negative.
    c.securityLevel = static_cast<uint8_t>(user[107]);
    c.minutesLeft = LittleEndian16(sys, 109);
    c.userPhone = TrimmedField(user, 61, 13);
}

}  // namespace

void ReadCallinfoBbs() {
    ReadTextDropFile({"callinfo.bbs", "CALLINFO.BBS not found!", "CALLINFO.BBS!", "CALLINFO.BBS!",
                      "ERROR reading from file: "},
                     TakeCallinfoBbs);
}

void ReadSfdoorsDat() {
    ReadTextDropFile({"sfdoors.dat", "SFDOORS.DAT not found!", "SFDOORS.DAT!", "SFDOORS.DAT!",
                      "ERROR reading from file: "},
                     TakeSfdoorsDat);
}

void ReadTribbsSys() {
    ReadTextDropFile({"tribbs.sys", "TRIBBS.SYS not found!", "TRIBBS.SYS!", "TRIBBS.SYS!",
                      "ERROR reading from file: "},
                     TakeTribbsSys);
}

void ReadPcboardSys() {
    std::string sysPath = DropFilePath("pcboard.sys");
    std::string usersPath = DropFilePath("USERS");
    std::string shown = DropFileShownPath();
    // Both files are tested before either is opened, so a missing USERS file is reported before
    // PCBOARD.SYS is read.
    if (!FileReadable(sysPath))
        DoorStartupFailure("\xFE ERROR: " + shown + "PCBOARD.SYS not found!");
    if (!FileReadable(usersPath)) DoorStartupFailure("\xFE ERROR: " + shown + "USERS not found!");

    int fd = OpenRecords(sysPath);
    if (fd < 0) DoorStartupFailure("\xFE ERROR opening file:  " + shown + "PCBOARD.SYS!");
    std::string sys;
    bool sysRead = ReadRecord(fd, 0, kPcboardSysRecordSize, sys);
    // The descriptor is closed before the result is looked at, because DoorStartupFailure throws
    // and would leave it open.
    close(fd);
    if (!sysRead) DoorStartupFailure("\xFE ERROR reading from file: " + shown + "PCBOARD.SYS!");

    fd = OpenRecords(usersPath);
    if (fd < 0) DoorStartupFailure("\xFE ERROR opening file:  " + shown + "USERS!");
    // Records count from 1; 0 and negative numbers name no record and fail like a short file.
    int16_t recordNumber = LittleEndian16(sys, 23);
    std::string user;
    // Record 3 starts at byte (3 - 1) * 400 = 800. The range test comes first, so a number below 1
    // never becomes a negative offset.
    bool userRead =
        recordNumber >= 1 && ReadRecord(fd, (int64_t{recordNumber} - 1) * int64_t{kUsersRecordSize},
                                        kUsersRecordSize, user);
    close(fd);
    if (!userRead) DoorStartupFailure("\xFE ERROR reading from file: " + shown + "USERS!");

    // callerInfo is touched once both records are complete, so no failure above leaves it half
    // filled.
    TakePcboardFields(sys, user);
}
