#include "door/term/door_output.h"

#include "door/runtime/caller_info.h"
#include "door/runtime/status_line.h"
#include "door/serial/serial.h"
#include "door/term/console.h"
#include "door/term/local_ansi.h"

namespace {

bool CallerIsRemote() {
    return callerInfo.baudRate != 0;
}

uint8_t AttributeOf(int foreground, int background) {
    return static_cast<uint8_t>(background * 16 + foreground);
}

// The local side of a write: the interpreter, then a batched redraw of the sysop's terminal.
void ShowLocally(const std::string& text) {
    LocalWrite(text);
    ConsoleMaybeFlush();
}

}  // namespace

std::string AnsiColorSequence(uint8_t attribute) {
    // Indexed by the PC colour bits: black, blue, green, cyan, red, magenta, brown, grey.
    static const char* const kForeground[8] = {";30", ";34", ";32", ";36",
                                               ";31", ";35", ";33", ";37"};
    static const char* const kBackground[8] = {";40", ";44", ";42", ";46",
                                               ";41", ";45", ";43", ";47"};
    std::string seq = "\x1B[0";
    if (attribute & 0x80) seq += ";5";
    if (attribute & 0x08) seq += ";1";
    seq += kForeground[attribute & 7];
    seq += kBackground[(attribute >> 4) & 7];
    seq += 'm';
    return seq;
}

void LocalWrite(const std::string& text) {
    for (unsigned char ch : text) LocalAnsiPutChar(ch);
}

void LocalSetColor(int foreground, int background) {
    LocalWrite(AnsiColorSequence(AttributeOf(foreground, background)));
}

void ModemWrite(const std::string& text) {
    // One call for the whole string; the driver keeps the byte order and the flow control.
    // With no port open (a COM number the driver has no device for) the driver drops it.
    if (!text.empty()) SerialSendBytes(text);
}

void DoorWrite(const std::string& text) {
    if (text.empty()) return;
    ShowLocally(text);
    if (CallerIsRemote()) ModemWrite(text);
}

void DoorWriteLnPending(const std::string& text, std::string& pending) {
    // The pieces are played locally in order and go to the line as one string: the same bytes
    // in the same order as writing each piece, without a send per piece.
    LocalWrite(text);
    if (CallerIsRemote()) pending += text;
    uint8_t remembered = textAttribute;
    if (callerInfo.ansiGraphics) {
        std::string reset = AnsiColorSequence(0x07);
        LocalWrite(reset);
        if (CallerIsRemote()) pending += reset;
    }
    LocalWrite("\r\n");
    if (CallerIsRemote()) pending += "\r\n";
    if (callerInfo.ansiGraphics) {
        std::string restore = AnsiColorSequence(remembered);
        LocalWrite(restore);
        if (CallerIsRemote()) pending += restore;
    }
    ConsoleMaybeFlush();
}

void DoorWriteLn(const std::string& text) {
    std::string wire;
    DoorWriteLnPending(text, wire);
    ModemWrite(wire);
}

void DoorSetColor(int foreground, int background) {
    if (!callerInfo.ansiGraphics) return;
    std::string seq = AnsiColorSequence(AttributeOf(foreground, background));
    LocalWrite(seq);
    if (CallerIsRemote()) ModemWrite(seq);
}

void DoorClearScreen() {
    DoorWrite(callerInfo.ansiGraphics ? "\x1B[2J" : "\x0C");
    DrawStatusLine(false);
}

void DoorGotoXY(int column, int row) {
    if (!callerInfo.ansiGraphics) return;
    DoorWrite("\x1B[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

int DoorGetForeground() {
    return textAttribute & 0x0F;
}

int DoorGetBackground() {
    return textAttribute >> 4;
}
