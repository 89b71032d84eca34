// SYSDEF.DAT on arbitrary contents. Input: one flag byte, a 16-bit little-endian length, that
// many bytes of SYSDEF.DAT and the rest as keys. Flag bit 0 runs the whole form with those keys
// at the local keyboard (bit 1: a caller without ANSI graphics); otherwise only the questions
// are worked out. Either way the questions must follow the file, and a form that completes
// must leave exactly its record in forms.dat.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/app/forms_log.h"
#include "door/app/sysdef_form.h"
#include "door/runtime/caller_info.h"
#include "door/runtime/door_exit.h"
#include "platform/dos_files.h"
#include "tests/fuzz/fuzz_console.h"
#include "tests/fuzz/fuzz_dir.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    fprintf(stderr, "%s\n", what);
    abort();
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    int fd = DosOpenFile(DosResolvePath(path), O_RDONLY);
    if (fd < 0) return false;
    bool read = DosReadUpTo(fd, bytes, SIZE_MAX);
    close(fd);
    return read;
}

// Every line of the file by the reading rules: up to CR, CR LF or LF, nothing after Ctrl-Z.
std::vector<std::string> Lines(const std::string& bytes) {
    std::string text = bytes.substr(0, bytes.find('\x1A'));
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t stop = std::min(text.find_first_of("\r\n", pos), text.size());
        lines.push_back(text.substr(pos, std::min<size_t>(stop - pos, 255)));
        pos = stop;
        if (pos < text.size() && text[pos++] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    return lines;
}

std::vector<std::string> ExpectedQuestions(const std::string& bytes) {
    std::vector<std::string> lines = Lines(bytes);
    std::vector<std::string> questions{lines.empty() ? std::string() : lines[0]};
    for (size_t i = 1; !questions[0].empty() && i < lines.size() && questions.size() < 30; ++i) {
        if (lines[i].empty()) break;
        questions.push_back(lines[i]);
    }
    return questions;
}

// forms.dat after a completed form: the stamp, then "question : answer" for every question.
void CheckRecord(const std::vector<std::string>& questions) {
    std::string log;
    if (!ReadWholeFile(formsLogName, log)) Fail("forms.dat is gone");
    std::string stamp = FormStampText(callerInfo.userName, ClockNow());
    if (log.compare(0, stamp.size(), stamp) != 0) Fail("the record does not start with the stamp");
    size_t pos = stamp.size();
    for (const std::string& q : questions) {
        std::string head = q + " : ";
        if (log.compare(pos, head.size(), head) != 0) Fail("a record line is not its question");
        pos += head.size();
        size_t end = log.find('\r', pos);
        if (end == std::string::npos || log.compare(end, 2, "\r\n") != 0)
            Fail("a record line has no line end");
        if (end - pos > static_cast<size_t>(kSysdefAnswerLength))
            Fail("an answer is longer than 45 bytes");
        pos = end + 2;
    }
    if (pos != log.size()) Fail("forms.dat holds more than the record");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    uint8_t flags = data[0];
    size_t fileSize = std::min<size_t>(data[1] | (data[2] << 8), size - 3);
    std::string file(reinterpret_cast<const char*>(data + 3), fileSize);
    const uint8_t* keys = data + 3 + fileSize;
    size_t keyCount = size - 3 - fileSize;

    std::vector<std::string> questions = SysopQuestionsToAsk(file);
    if (questions != ExpectedQuestions(file)) Fail("the questions do not follow SYSDEF.DAT");
    if ((flags & 1) == 0) return 0;

    FuzzStartRun();
    FuzzEnterScratch();
    FuzzWriteFile(sysdefFileName, data + 3, fileSize);
    FuzzWriteFile(formsLogName, nullptr, 0);
    FuzzStartConsole(keys, keyCount, true);
    callerInfo.userName = "FUZZ CALLER";
    callerInfo.ansiGraphics = (flags & 2) == 0;
    try {
        SysopDefinedForm();
    } catch (const DoorExitRequest& request) {
        if (request.code != 0 && request.code != kFuzzKeysGone) Fail("the form ended with a code");
        std::string log;
        // A form cut short leaves nothing of its record.
        if (!ReadWholeFile(formsLogName, log) || !log.empty()) Fail("a cut-short form wrote");
        return 0;
    }
    CheckRecord(questions);
    return 0;
}
