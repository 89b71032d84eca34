#pragma once
// The reading rules shared by door.cfg and the text drop files: lines end at CR, CR LF or a lone
// LF; Ctrl-Z ends the file; a line gives at most its first 255 bytes; reading past the end gives
// empty lines and 0; a number is an optional sign and digits up to the next byte of 0x20 or below.
// Once one read fails, later reads do nothing; the failure is looked at by the caller.
#include <cstdint>
#include <string>

#include "platform/dos_files.h"

struct TextReader {
    std::string data;
    size_t pos = 0;
    bool failed = false;
    DosFileId file;  // the file opened by TextReaderOpen
};

// How much of a text file is read: no reader uses more than its first 128 lines or more than the
// first 1 KiB of a line (text lines keep 255 bytes), and nothing past the first MiB is read at
// all, so a file of any size costs the door a few hundred KiB at most.
constexpr size_t kTextFileLines = 128;
constexpr size_t kTextLineKept = 1024;
constexpr size_t kTextFileReadLimit = size_t{1} << 20;

// The useful start of a text file, read from fd where it stands: its lines up to kTextFileLines,
// each cut to kTextLineKept bytes (line ends kept as they were), ending at Ctrl-Z. False with
// errno on a fault of the disk.
bool TextFileLoad(int fd, std::string& bytes);
// Opens a file by name (links and kinds as DosOpenFile allows) and loads it so; false with errno.
bool TextFileRead(const std::string& path, std::string& bytes);

// Loads the file; false (with errno) when it cannot be opened. A fault while reading leaves the
// reader failed with nothing to read.
bool TextReaderOpen(TextReader& reader, const std::string& path);
void TextReaderFromBytes(TextReader& reader, const std::string& bytes);
bool TextReaderAtEnd(const TextReader& reader);
// A text line (at most 255 bytes; the rest of the line is passed over).
std::string ReadTextLine(TextReader& reader);
// A line passed over; cannot fail.
void SkipLine(TextReader& reader);
// A number line. On a bad number the reader fails and 0 is returned.
int32_t ReadNumberLine(TextReader& reader);
// A number line read by parse (false: no number, the reader fails) in place of the plain rule.
int32_t ReadNumberLineWith(TextReader& reader,
                           bool (*parse)(const std::string& line, int32_t& value));
// The number of a number line's text: blanks and tabs before it are passed over, it ends at the
// next byte of 0x20 or below, and a line of nothing but blanks gives 0. False when it is no number
// (a control byte where it should start counts as none).
bool ParseNumberLine(const std::string& line, int32_t& value);
// Parses an optional sign and decimal digits that fit 32 bits; false otherwise.
bool ParseWholeNumber(const std::string& text, int32_t& value);
