/*
 * Turns a comma-separated text into write-back flags, splitting it item by item and looking each
 * word up in one table. Choices gather in a local copy, so the caller's list leaves its defaults
 * only once the whole text is accepted.
 */
#include "door/app/writeback_list.h"

#include <strings.h>

namespace {

struct WriteBackWord {
    const char* word;
    bool WriteBackList::*flag;
};

constexpr WriteBackWord kWords[] = {
    {"doorsys", &WriteBackList::doorSys},
    {"moduser", &WriteBackList::modUser},
};

std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

bool ParseWriteBackList(const char* value, WriteBackList& list, std::string& badWord) {
    list = WriteBackList{};
    std::string text = value ? value : "";
    WriteBackList chosen;
    // The default is true, so it is cleared here: moduser alone must not also select DOOR.SYS.
    chosen.doorSys = false;
    bool anyWord = false;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        std::string word =
            Trimmed(text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (!word.empty()) {
            anyWord = true;
            bool known = false;
            for (const WriteBackWord& w : kWords) {
                if (strcasecmp(word.c_str(), w.word) == 0) {
                    chosen.*w.flag = true;
                    known = true;
                }
            }
            if (!known) {
                badWord = word;
                return false;
            }
        }
        if (comma == std::string::npos) break;
        // For "moduser," the comma is at 7 and start becomes 8, the text's length, where substr
        // still yields an empty item.
        start = comma + 1;
    }
    if (anyWord) list = chosen;
    return true;
}
