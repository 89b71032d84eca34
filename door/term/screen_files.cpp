#include "door/term/screen_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "door/runtime/caller_info.h"
#include "door/runtime/door_exit.h"
#include "door/serial/serial.h"
#include "door/term/console.h"
#include "door/term/door_input.h"
#include "door/term/door_output.h"
#include "platform/clock.h"
#include "platform/dos_files.h"

namespace {

constexpr int kDefaultPageLength = 24;
constexpr size_t kMaxLine = 255;
constexpr char kCtrlZ = 0x1A;
constexpr int32_t kMaxSendBlock = 16384;
// On a line that takes the largest blocks, pieces of half a block join the line's queue: a
// pseudo-terminal holds less than a block, and would run dry while a whole one is worked out.
constexpr size_t kEagerPiece = kMaxSendBlock / 2;

// Bytes of a caller's text that a terminal would act on rather than show: ESC, the shifts to and
// from another character set (SO, SI) and the 8-bit CSI.
bool ActsOnATerminal(char c) {
    return c == '\x1B' || c == '\x0E' || c == '\x0F' || c == '\x9B';
}
const std::string kPagePrompt = "<S>top, <N>onstop, <ENTER> to continue";

// A screen file read a block at a time, so a large file costs no more memory than a small one.
// Lines end at CR LF, a lone CR or a lone LF; Ctrl-Z ends the file.
struct ScreenFile {
    int fd = -1;
    std::string name;
    char buffer[32768];
    size_t pos = 0;
    size_t length = 0;
    bool ended = false;
    bool readFailed = false;

    ~ScreenFile() {
        if (fd >= 0) close(fd);
    }
};

bool ScreenFileOpen(ScreenFile& file, const std::string& fileName) {
    // Only a regular file: a FIFO would hold the door in open() and a device such as /dev/zero
    // would never end; a link only where the door may follow it.
    int fd = DosOpenFile(DosResolvePath(fileName), O_RDONLY);
    if (fd < 0) return false;
    file.fd = fd;
    file.name = fileName;
    return true;
}

// Makes a byte available at pos unless the file has ended.
bool ScreenFileFill(ScreenFile& file) {
    if (file.ended) return false;
    if (file.pos < file.length) return true;
    for (;;) {
        ssize_t got = read(file.fd, file.buffer, sizeof file.buffer);
        if (got > 0) {
            file.pos = 0;
            file.length = static_cast<size_t>(got);
            return true;
        }
        if (got == 0) {
            file.ended = true;
            return false;
        }
        if (errno != EINTR) {
            file.readFailed = true;
            DoorRunTimeFailure(DosErrorFromErrno(errno, false), "reading " + file.name);
        }
    }
}

bool ScreenFileAtEnd(ScreenFile& file) {
    if (!ScreenFileFill(file)) return true;
    if (file.buffer[file.pos] == kCtrlZ) file.ended = true;
    return file.ended;
}

bool IsTextEnd(unsigned char c) {
    return c == '\r' || c == '\n' || c == static_cast<unsigned char>(kCtrlZ);
}

// The first CR, LF or Ctrl-Z in start..stop, or stop. All three are below 0x1B, and most bytes
// of a screen file are not: eight bytes at a time are passed over while none of them is.
const char* FindTextEnd(const char* start, const char* stop) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    const char* p = start;
    while (p < stop) {
        if (stop - p >= 8) {
            uint64_t word;
            memcpy(&word, p, sizeof word);
            // Not zero when a byte of the word is below 0x1B (exact for a bound under 0x80).
            if (((word - kOnes * 0x1B) & ~word & kHighs) == 0) {
                p += 8;
                continue;
            }
        }
        const char* chunkEnd = std::min(p + 8, stop);
        for (; p < chunkEnd; ++p)
            if (IsTextEnd(static_cast<unsigned char>(*p))) return p;
    }
    return stop;
}

// Reads one line: where it lies whole in the file's buffer, a view of it there; otherwise a copy
// in line, whose storage is reused from line to line. Good until the next read.
std::string_view ScreenFileReadLine(ScreenFile& file, std::string& line) {
    if (ScreenFileFill(file)) {
        const char* start = file.buffer + file.pos;
        const char* stop = file.buffer + file.length;
        const char* end = FindTextEnd(start, stop);
        const size_t length = static_cast<size_t>(end - start);
        // Not for a CR that ends the buffer: its LF may begin the next block.
        if (end != stop && length <= kMaxLine && !(*end == '\r' && end + 1 == stop)) {
            file.pos += length;
            if (*end == kCtrlZ) {
                file.ended = true;
            } else {
                ++file.pos;
                if (*end == '\r' && file.buffer[file.pos] == '\n') ++file.pos;
            }
            return {start, length};
        }
    }
    line.clear();
    while (ScreenFileFill(file)) {
        // The run of text up to a line end or the end of the block goes in at once.
        const char* start = file.buffer + file.pos;
        const char* stop = file.buffer + file.length;
        const char* end = FindTextEnd(start, stop);
        size_t room = kMaxLine - line.size();
        line.append(start, std::min(static_cast<size_t>(end - start), room));
        file.pos += static_cast<size_t>(end - start);
        if (end == stop) continue;
        char c = *end;
        if (c == kCtrlZ) {
            file.ended = true;
            break;
        }
        ++file.pos;
        if (c == '\r' && ScreenFileFill(file) && file.buffer[file.pos] == '\n') ++file.pos;
        break;
    }
    return line;
}

// The page prompt; false when the caller stops the file. Sets nonstop for "N".
bool PagePrompt(bool& nonstop) {
    int foreground = DoorGetForeground(), background = DoorGetBackground();
    DoorSetColor(15, 0);
    DoorWrite(kPagePrompt);
    DoorSetColor(foreground, background);
    char key;
    for (;;) {
        key = DoorReadKey();
        if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
        if (key == 'S' || key == 'N' || key == '\r') break;
    }
    if (key == 'S') return false;
    if (key == 'N') nonstop = true;
    std::string erase;
    for (size_t i = 0; i < kPagePrompt.size(); ++i) erase += "\b \b";
    DoorWrite(erase);
    return true;
}

// Lines for the caller are gathered up to about a quarter of a second of line time, so a big
// screen costs a send per block rather than per line while the local screen stays close to
// what the caller sees. A line that takes a block in a fraction of that time (a pseudo-terminal
// or a socket, whatever rate the board reported) is given bigger blocks, as it keeps up anyway.
struct SendPacer {
    int32_t bytesPerSecond = 0;
    size_t nominal = 0;
    size_t blockSize = 0;
};

SendPacer StartPacer() {
    SendPacer pacer;
    pacer.bytesPerSecond = std::max<int32_t>(callerInfo.baudRate / 10, 1);
    pacer.nominal =
        static_cast<size_t>(std::clamp<int32_t>(pacer.bytesPerSecond / 4, 256, kMaxSendBlock));
    pacer.blockSize = pacer.nominal;
    return pacer;
}

// A line that has kept up with the largest blocks gets its output piece by piece as it is worked
// out, without waiting: it takes what it can at once, and works on what it holds while the next
// piece is worked out. Only when the line leaves two blocks' worth untaken does a send wait, and
// then only until one block is left.
bool SendsEagerly(const SendPacer& pacer) {
    return pacer.blockSize >= static_cast<size_t>(kMaxSendBlock);
}

void SendPiece(SendPacer& pacer, std::string& pending) {
    // pending is taken whole into the line's queue before anything goes: an end that interrupts
    // the send (a signal) must not find it still pending and send it again.
    if (ModemQueue(pending) < 2 * pacer.blockSize) return;
    // Down to one block, not to none: the line still has that much to take while the next
    // piece is worked out.
    uint64_t started = ClockMonotonicMs();
    ModemSendQueue(pacer.blockSize);
    uint64_t tookMs = ClockMonotonicMs() - started;
    uint64_t lineMs = pacer.blockSize * 1000 / static_cast<uint64_t>(pacer.bytesPerSecond);
    if (tookMs * 4 >= lineMs) pacer.blockSize = pacer.nominal;
}

void SendBlock(SendPacer& pacer, std::string& pending) {
    if (pending.empty()) return;
    // Taken out of pending before it goes: an end that interrupts the send (a signal) must not
    // find the block still pending and send it again.
    std::string block;
    block.swap(pending);
    pending.reserve(block.capacity());
    uint64_t started = ClockMonotonicMs();
    ModemWrite(block);
    uint64_t tookMs = ClockMonotonicMs() - started;
    uint64_t lineMs = block.size() * 1000 / static_cast<uint64_t>(pacer.bytesPerSecond);
    if (tookMs * 4 < lineMs) {
        pacer.blockSize = std::min(pacer.blockSize * 2, static_cast<size_t>(kMaxSendBlock));
    } else {
        pacer.blockSize = pacer.nominal;
    }
}

void ShowFile(const std::string& fileName, bool pause, int pageLength, bool callerText = false) {
    ScreenFile file;
    if (!ScreenFileOpen(file, fileName)) return;
    SendPacer pacer = StartPacer();
    std::string pending;
    pending.reserve(pacer.blockSize + 2 * kMaxLine);
    std::string line, wireLine;
    line.reserve(kMaxLine);
    int lineCount = 0;
    bool nonstop = false;
    try {
        do {
            std::string_view text = ScreenFileReadLine(file, line);
            if (callerText) {
                wireLine.assign(text);
                std::erase_if(wireLine, ActsOnATerminal);
                DoorWriteLnPending(text, wireLine, pending);
            } else {
                DoorWriteLnPending(text, pending);
            }
            ++lineCount;
            bool prompt = pause && lineCount == pageLength && !nonstop;
            if (!prompt && SendsEagerly(pacer)) {
                if (pending.size() >= kEagerPiece) SendPiece(pacer, pending);
            } else if (prompt || pending.size() >= pacer.blockSize) {
                SendBlock(pacer, pending);
            }
            if (prompt) {
                lineCount = 0;
                if (!PagePrompt(nonstop)) return;
            }
        } while (!ScreenFileAtEnd(file));
    } catch (...) {
        // What was shown locally before a read failure still reaches the caller. Any other end
        // (a signal, a lost carrier) leaves the line alone: the caller may be gone or holding
        // output with XOFF.
        if (file.readFailed) {
            // The failure stays the reason for the end, whatever stops this last send.
            try {
                ModemWrite(pending);
            } catch (const DoorExitRequest&) {
            }
        }
        ModemDropQueue();
        throw;
    }
    ModemWrite(pending);
}

}  // namespace

void DoorShowFile(const std::string& fileName, bool pause) {
    ShowFile(fileName, pause, kDefaultPageLength);
}

void DoorShowCallerText(const std::string& fileName, bool pause) {
    ShowFile(fileName, pause, kDefaultPageLength, true);
}

void DoorShowFilePaged(const std::string& fileName, int pageLength) {
    if (pageLength < 0) return;
    ShowFile(fileName, pageLength != 0, pageLength);
}

int16_t WaitModemByte(int seconds) {
    int countdown = 18 * seconds;
    uint16_t lastTick = ClockBiosTicks();
    for (;;) {
        if (!SerialCarrier()) DoorEnd(0);
        if (SerialCharWaiting()) return static_cast<int16_t>(SerialReadByte() & 0xFF);
        uint16_t tick = ClockBiosTicks();
        if (tick != lastTick) {
            // A pass that slept past several ticks counts all of them.
            countdown -= static_cast<uint16_t>(tick - lastTick);
            lastTick = tick;
            if (countdown <= 0) return -1;
        }
        ConsoleFlush();
        doorWaits.tickPass();
    }
}

bool DetectAnsi() {
    if (callerInfo.baudRate == 0) return true;
    while (SerialCarrier() && SerialCharWaiting()) SerialReadByte();
    DoorWrite("\x1B[6n\b \b\b \b\b \b\b \b");
    int16_t first = WaitModemByte(callerInfo.baudRate < 2400 ? 6 : 3);
    if (first != 0x1B) return false;
    while (SerialCarrier() && WaitModemByte(1) != -1) {
    }
    return true;
}
