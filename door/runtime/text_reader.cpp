/*
 * Loads the useful start of a text file into memory and hands it out line by line, as text or as
 * numbers. TextFileLoad does the cutting while it reads, so the reader afterwards only moves pos
 * through data. The line readers share one step that takes a whole line and passes its end, and a
 * failed number or disk read sets a flag that turns later reads into empty results.
 */
#include "door/runtime/text_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/dos_files.h"

namespace {

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// Moves past the line end at pos: CR, CR LF or a lone LF.
void PassLineEnd(TextReader& r) {
    if (r.pos >= r.data.size()) return;
    if (r.data[r.pos] == '\r') {
        ++r.pos;
        if (r.pos < r.data.size() && r.data[r.pos] == '\n') ++r.pos;
    } else if (r.data[r.pos] == '\n') {
        ++r.pos;
    }
}

// Leaves pos at the start of the next line even when the text is later cut or fails to parse. At
// the end of the data it gives "" and pos stays put.
std::string TakeRestOfLine(TextReader& r) {
    size_t start = r.pos;
    while (r.pos < r.data.size() && !IsLineEnd(r.data[r.pos])) ++r.pos;
    std::string line = r.data.substr(start, r.pos - start);
    PassLineEnd(r);
    return line;
}

}  // namespace

void TextReaderFromBytes(TextReader& reader, const std::string& bytes) {
    reader = TextReader{};
    size_t eof = bytes.find('\x1A');
    reader.data = eof == std::string::npos ? bytes : bytes.substr(0, eof);
}

// On a disk fault bytes may already hold part of the file, so a false result must not be taken as
// an empty one.
bool TextFileLoad(int fd, std::string& bytes) {
    bytes.clear();
    size_t taken = 0;
    size_t lines = 0;
    size_t lineLength = 0;
    // Lives outside the chunk loop because a CR may be the last byte of one chunk and its LF the
    // first of the next.
    bool afterCr = false;
    std::string chunk;
    // If the last counted line ends in a CR at the end of a chunk, its LF is never read; the CR
    // alone still ends the line.
    while (taken < kTextFileReadLimit && lines < kTextFileLines) {
        if (!DosReadUpTo(fd, chunk, std::min<size_t>(16384, kTextFileReadLimit - taken)))
            return false;
        if (chunk.empty()) break;
        taken += chunk.size();
        for (char c : chunk) {
            if (c == '\x1A') return true;
            bool lfOfCrLf = c == '\n' && afterCr;
            afterCr = false;
            // The LF belongs to a line end already counted at its CR, so "a\r\nb" has one line
            // end, not two.
            if (lfOfCrLf) {
                bytes += c;
            } else if (IsLineEnd(c)) {
                if (lines == kTextFileLines) return true;
                bytes += c;
                ++lines;
                lineLength = 0;
                afterCr = c == '\r';
            } else {
                // A byte of a line past the last one any reader reads.
                if (lines == kTextFileLines) return true;
                // Counting goes on past the limit while the bytes are dropped: a line of 5000
                // bytes keeps 1024 and its line end, so the next line still starts in the right
                // place.
                if (lineLength++ < kTextLineKept) bytes += c;
            }
        }
    }
    return true;
}

bool TextFileRead(const std::string& path, std::string& bytes) {
    int fd = DosOpenFile(DosResolvePath(path), O_RDONLY);
    if (fd < 0) return false;
    bool loaded = TextFileLoad(fd, bytes);
    // close may change errno, and the caller needs the one from the read.
    int err = errno;
    close(fd);
    errno = err;
    return loaded;
}

// True means only that the file opened; after a disk fault the result is still true, with failed
// set and errno telling why.
bool TextReaderOpen(TextReader& reader, const std::string& path) {
    reader = TextReader{};
    int fd = DosOpenFile(DosResolvePath(path), O_RDONLY, 0, &reader.file);
    if (fd < 0) return false;
    // Loaded straight into the reader: no second copy of the file in memory.
    bool loaded = TextFileLoad(fd, reader.data);
    int err = errno;
    close(fd);
    if (!loaded) {
        // The file opened but the disk failed under it: a failed read, with nothing to read.
        reader.data.clear();
        reader.failed = true;
        errno = err;
    }
    return true;
}

bool TextReaderAtEnd(const TextReader& reader) {
    return reader.pos >= reader.data.size();
}

std::string ReadTextLine(TextReader& reader) {
    if (reader.failed) return {};
    std::string line = TakeRestOfLine(reader);
    // Cut only after the whole line was taken, so the rest does not turn up as the next line.
    if (line.size() > 255) line.resize(255);
    return line;
}

void SkipLine(TextReader& reader) {
    if (reader.failed) return;
    TakeRestOfLine(reader);
}

// The whole text must be the number: a lone sign, a blank or a trailing letter gives false, and
// value is then left untouched.
bool ParseWholeNumber(const std::string& text, int32_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // One more than the maximum is let through for now, since -2147483648 needs it; the range
        // check after the sign rejects a positive 2147483648. Stopping here also keeps a long run
        // of digits from overflowing v.
        if (v > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min())
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool ParseNumberLine(const std::string& line, int32_t& value) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // The number is cut out up to the next blank or control byte: " 42 abc" gives 42, while
    // "12abc" stays whole and is refused. The unsigned comparison keeps bytes above 0x7F in the
    // word, so they make it fail instead of ending it.
    size_t start = i;
    while (i < line.size() && static_cast<unsigned char>(line[i]) > 0x20) ++i;
    value = 0;
    // An empty or all-blank line gives 0, like the end of the file.
    if (start == line.size()) return true;
    return ParseWholeNumber(line.substr(start, i - start), value);
}

int32_t ReadNumberLine(TextReader& reader) {
    return ReadNumberLineWith(reader, ParseNumberLine);
}

int32_t ReadNumberLineWith(TextReader& reader,
                           bool (*parse)(const std::string& line, int32_t& value)) {
    if (reader.failed) return 0;
    int32_t value = 0;
    // The line is consumed before parse sees it, so even a bad number leaves pos on the following
    // line.
    if (!parse(TakeRestOfLine(reader), value)) {
        reader.failed = true;
        return 0;
    }
    return value;
}
