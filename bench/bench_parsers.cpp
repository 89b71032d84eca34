// The largest inputs the door's parsers meet, timed once each: 10 MiB drop files, door.cfg,
// sysop.ctl and SYSDEF.DAT, 10 MiB of caller bytes through the local ANSI interpreter, the
// telnet layer and the UTF-8 layer, and a long line of keys through line input. Prints
// figures; asserts nothing.
//   bench_parsers [MiB]   size of the big inputs, default 10
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "door/app/sysdef_form.h"
#include "door/app/sysop_control.h"
#include "door/runtime/caller_info.h"
#include "door/runtime/door32.h"
#include "door/runtime/door_config.h"
#include "door/runtime/door_exit.h"
#include "door/runtime/drop_files.h"
#include "door/runtime/drop_files_more.h"
#include "door/runtime/status_line.h"
#include "door/serial/charset.h"
#include "door/serial/telnet.h"
#include "door/term/console.h"
#include "door/term/door_input.h"
#include "door/term/local_ansi.h"
#include "platform/clock.h"
#include "tests/support/fake_console.h"

namespace {

size_t bigSize = 10u << 20;
std::filesystem::path scratch;

void Report(const char* what, size_t bytes, const std::function<void()>& body) {
    // The clock runs until body returns or throws, so a refused file is timed as well. A
    // DoorExitRequest is turned into text; another exception passes through and no line is
    // printed.
    auto start = std::chrono::steady_clock::now();
    std::string outcome = "read";
    try {
        body();
    } catch (const DoorExitRequest& request) {
        // A start-up failure: the file was taken in whole and refused as malformed.
        outcome = "refused, exit code " + std::to_string(request.code);
    }
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    double mibPerSecond = ms > 0 ? bytes / 1048576.0 / (ms / 1000.0) : 0;
    printf("%-52s %9.2f MiB %10.1f ms %9.1f MiB/s  %s\n", what, bytes / 1048576.0, ms, mibPerSecond,
           outcome.c_str());
    // Flushed at once, so a figure is visible while the next run is still going and survives a
    // crash in it.
    fflush(stdout);
}

void WriteFile(const std::string& name, const std::string& bytes) {
    // The temporary stream is closed when this statement ends, so the bytes have left its buffer
    // before a reader opens the file. An existing file is truncated first.
    std::ofstream(scratch / name, std::ios::binary) << bytes;
}

// Lines ended by CR LF, cycling through the given ones until size bytes.
std::string ManyLines(size_t size, std::initializer_list<const char*> lines) {
    std::string text;
    // The size is tested between cycles, so the text ends on a whole cycle and may run over. The
    // five drop-file lines make 27 bytes with their CR LF, so 10 MiB takes 388362 cycles and
    // 10485774 bytes.
    while (text.size() < size)
        for (const char* line : lines) text += std::string(line) + "\r\n";
    return text;
}

// A valid first line and then one endless line: the reader must keep only 255 bytes of it.
std::string OneHugeLine(size_t size, const std::string& head) {
    return head + std::string(size, 'J') + "\r\n";
}

void TextDropFiles() {
    struct Reader {
        const char* label;
        const char* fileName;
        void (*read)();
    };
    const Reader readers[] = {
        {"DOOR.SYS", "door.sys", ReadDoorSys},
        {"DORINFO1.DEF", "dorinfo1.def", ReadDorinfoDef},
        {"CHAIN.TXT", "CHAIN.TXT", ReadChainTxt},
        {"CALLINFO.BBS", "callinfo.bbs", ReadCallinfoBbs},
        {"SFDOORS.DAT", "sfdoors.dat", ReadSfdoorsDat},
        {"TRIBBS.SYS", "tribbs.sys", ReadTribbsSys},
        {"DOOR32.SYS", "door32.sys", ReadDoor32Sys},
    };
    // The readers take no arguments: the directory reaches them through this global, reset first
    // so that no earlier setting plays a part.
    doorConfig = DoorConfig{};
    doorConfig.dropFilePath = scratch.string() + "/";
    for (const Reader& r : readers) {
        WriteFile(r.fileName, ManyLines(bigSize, {"0", "2400", "JOHN DOE", "10", "45"}));
        Report((std::string(r.label) + ", short lines").c_str(), bigSize, r.read);
        WriteFile(r.fileName, OneHugeLine(bigSize, ""));
        Report((std::string(r.label) + ", one endless line").c_str(), bigSize, r.read);
        // The second write has replaced the first under the same name; removing it keeps this loop
        // to one big file on disk at a time.
        std::filesystem::remove(scratch / r.fileName);
    }
}

void Pcboard() {
    std::string sys(128, ' ');
    // The caller's record is the last one of the file.
    size_t records = bigSize / 400;
    // The record number goes in low byte first, its high byte cut to 7 bits. 10 MiB gives 10485760
    // / 400 = 26214 records, 0x6666, so both bytes are 0x66. The number fits for sizes below 12.5
    // MiB.
    sys[23] = static_cast<char>(records & 0xFF);
    sys[24] = static_cast<char>(records >> 8 & 0x7F);
    WriteFile("pcboard.sys", sys);
    WriteFile("USERS", std::string(records * 400, 'U'));
    Report("PCBOARD.SYS with a big USERS, its last record", records * 400, ReadPcboardSys);
}

void DoorCfg() {
    doorArgs = {(scratch / "door.cfg").string()};
    std::string doorSys;
    for (const char* line : {"COM1", "2400",     "x", "1", "x",  "x", "x", "x", "x",  "JOHN DOE",
                             "x",    "555-0100", "x", "x", "10", "x", "x", "x", "45", "GR"})
        doorSys += std::string(line) + "\r\n";
    WriteFile("door.sys", doorSys);
    std::string dir = scratch.string() + "/";
    WriteFile("door.cfg",
              "GAP\r\n" + dir + "\r\n" + std::string(bigSize, 'B') + "\r\nSysop\r\n0\r\n");
    Report("door.cfg, endless BBS name line, DOOR.SYS", bigSize, LoadDoorConfig);
    WriteFile("door.cfg", ManyLines(bigSize, {"GAP", dir.c_str(), "Board", "Sysop", "0"}));
    Report("door.cfg, many lines", bigSize, LoadDoorConfig);
}

void SysopCtl() {
    SysopControl control;
    std::string huge = OneHugeLine(bigSize, "");
    Report("sysop.ctl, one endless sysop name", huge.size(),
           [&] { ParseSysopControl(huge, control); });
    std::string many = ManyLines(bigSize, {"JOHN", "Y", "Y", "20", "30", "NONE", "Y"});
    Report("sysop.ctl, many lines", many.size(), [&] { ParseSysopControl(many, control); });
    // Three empty lines put the number on line four, where the list above has 20. Joining them to
    // the big string happens inside the timed body, so that copy is part of the figure.
    std::string number = std::string(bigSize, ' ') + "20\r\n";
    Report("sysop.ctl, number after endless blanks", number.size(),
           [&] { ParseSysopControl("\r\n\r\n\r\n" + number, control); });
}

void Sysdef() {
    std::string many = ManyLines(bigSize, {"What is your name?"});
    Report("SYSDEF.DAT, many questions", many.size(), [&] { SysopQuestionsToAsk(many); });
    std::string huge = OneHugeLine(bigSize, "");
    Report("SYSDEF.DAT, one endless question", huge.size(), [&] { SysopQuestionsToAsk(huge); });
}

void LocalAnsi() {
    std::string art;
    while (art.size() < bigSize)
        art +=
            "\x1b[0;1;33;44m\xC9\xCD\xCD\xBB Welcome!\x1b[5;12H\x1b[K\t\x08\r\n\x1b[2J\x1b[s\x1b[u";
    // By default more than ten million digits come before the final m, so the sequence stays open
    // for nearly the whole run.
    std::string endless = "\x1b[" + std::string(bigSize, '7') + "m";
    ConsoleUseBackend(nullptr);
    ConsoleWindow(1, 1, 80, 23);
    LocalAnsiReset();
    Report("local ANSI interpreter, screen art", art.size(), [&] {
        for (unsigned char c : art) LocalAnsiPutChar(c);
    });
    Report("local ANSI interpreter, one endless sequence", endless.size(), [&] {
        for (unsigned char c : endless) LocalAnsiPutChar(c);
    });
}

void Telnet() {
    std::string noise(bigSize, '\0');
    uint32_t seed = 1;
    for (char& c : noise) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    std::string sub = "\xFF\xFA\x18" + std::string(bigSize, 'x');
    for (const auto& [label, input] : {std::pair{"telnet layer, random bytes", &noise},
                                       std::pair{"telnet layer, endless subnegotiation", &sub}}) {
        TelnetState state;
        std::string data, reply;
        // A structured binding cannot be captured by every compiler the build takes.
        const std::string* bytes = input;
        data.reserve(bytes->size());
        Report(label, bytes->size(), [&] {
            TelnetReceive(state, reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(),
                          data, reply);
        });
    }
    CharsetInState in;
    std::string decoded;
    Report("UTF-8 decoder, random bytes", noise.size(), [&] {
        for (unsigned char c : noise) CharsetDecodeByte(in, c, decoded);
    });
    std::string encoded;
    Report("UTF-8 encoder, random code page 437 bytes", noise.size(), [&] {
        encoded.clear();
        CharsetEncode(reinterpret_cast<const uint8_t*>(noise.data()), noise.size(), encoded);
    });
}

void LineInput() {
    // Every key is echoed to the local screen and the status line is drawn at every key, so a
    // line of keys costs far more than a file of bytes; a tenth of the size is timed.
    size_t keys = bigSize / 10;
    // Keys typed all at once; none after them.
    static FakeConsoleBackend keyboard;
    keyboard.hasTerminal = false;
    ConsoleUseBackend(&keyboard);
    ConsoleWindow(1, 1, 80, 23);
    callerInfo = CallerInfo{};
    entryTime = ClockNow();
    keyboard.keys.assign(keys, 'k');
    keyboard.keys.push_back('\r');
    std::string text;
    Report("DoorReadLineMax(45), one endless line of keys", keys,
           [&] { DoorReadLineMax(text, 45); });
    keyboard.keys.assign(keys, 'k');
    keyboard.keys.push_back('\r');
    Report("DoorReadLine, one endless line of keys", keys, [&] { DoorReadLine(text); });
    ConsoleUseBackend(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    // Fractions work: 0.5 gives 524288 bytes. Text that is no number gives 0.
    if (argc > 1) bigSize = static_cast<size_t>(atof(argv[1]) * 1048576.0);
    // A writable array, because mkdtemp puts the real name over the X's in place.
    char tmpl[] = "/tmp/tavrin-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        perror("mkdtemp");
        return 1;
    }
    scratch = tmpl;
    DoorSetStderrIsLine(true);
    TextDropFiles();
    Pcboard();
    DoorCfg();
    SysopCtl();
    Sysdef();
    LocalAnsi();
    Telnet();
    LineInput();
    std::error_code ec;
    // With an error code the removal does not throw on a failed delete, so the run still ends in
    // exit status 0.
    std::filesystem::remove_all(scratch, ec);
    return 0;
}
