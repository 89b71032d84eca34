/*
 * Defines the shared caller record, with helpers that test a file, read a port digit and cut long
 * text.
 */
#include "door/runtime/caller_info.h"

#include "platform/dos_files.h"

CallerInfo callerInfo;

bool FileReadable(const std::string& name) {
    return DosFileOpensForReading(name);
}

int16_t PortCharacter(const std::string& line) {
    if (line.size() < 4) return 0;
    unsigned char c = static_cast<unsigned char>(line[3]);
    return c >= '0' && c <= '9' ? static_cast<int16_t>(c - '0') : 0;
}

int16_t PortLine(const std::string& line) {
    size_t start = line.find_first_not_of(' ');
    // First and last non-blank coincide only for a single character: " 2 " gives 2, while "12"
    // falls through and gives 0, being shorter than four.
    if (start != std::string::npos && start == line.find_last_not_of(' ')) {
        unsigned char c = static_cast<unsigned char>(line[start]);
        if (c >= '0' && c <= '9') return static_cast<int16_t>(c - '0');
    }
    return PortCharacter(line);
}

std::string CutTo255(const std::string& text) {
    return text.size() > 255 ? text.substr(0, 255) : text;
}
