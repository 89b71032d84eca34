#include "door/term/door_output.h"

#include <array>

#include "door/runtime/caller_info.h"
#include "door/runtime/status_line.h"
#include "door/serial/serial.h"
#include "door/term/clear_home.h"
#include "door/term/console.h"
#include "door/term/local_ansi.h"

namespace {

// Where the caller's terminal stands in the sequences sent to it, for the homing of clears.
ClearHomeState wireClears;
std::string homedScratch;
// Bytes for the line, as they go out (clears homed), not yet taken; the first queueSent of
// lineQueue have gone.
std::string lineQueue;
size_t queueSent = 0;

bool CallerIsRemote() {
    return callerInfo.baudRate != 0;
}

uint8_t AttributeOf(int foreground, int background) {
    return static_cast<uint8_t>(background * 16 + foreground);
}

// A batched redraw of the sysop's terminal; with none there is nothing to draw, and a big screen
// file need not read the clock at every line.
void MaybePresent() {
    if (ConsoleHasTerminal()) ConsoleMaybeFlush();
}

// The local side of a write: the interpreter, then a batched redraw of the sysop's terminal.
void ShowLocally(const std::string& text) {
    LocalWrite(text);
    MaybePresent();
}

std::string BuildColorSequence(uint8_t attribute) {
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

// Every line end sends two of these; they are built once and never freed, so that an exit
// handler running after static destruction can still colour its lines.
const std::string& ColorSequence(uint8_t attribute) {
    static const auto* const table = [] {
        auto* sequences = new std::array<std::string, 256>;
        for (int a = 0; a < 256; ++a) (*sequences)[a] = BuildColorSequence(static_cast<uint8_t>(a));
        return sequences;
    }();
    return (*table)[attribute];
}

// LocalWrite(ColorSequence(attribute)). From the ground state the sequence sets exactly that
// attribute and nothing else; inside an unfinished sequence it is played byte by byte.
void LocalSetAttribute(uint8_t attribute) {
    if (LocalAnsiSequence().empty()) {
        textAttribute = attribute;
    } else {
        LocalWrite(ColorSequence(attribute));
    }
}

}  // namespace

std::string AnsiColorSequence(uint8_t attribute) {
    return ColorSequence(attribute);
}

void LocalWrite(std::string_view text) {
    LocalAnsiWrite(text);
}

void LocalSetColor(int foreground, int background) {
    LocalSetAttribute(AttributeOf(foreground, background));
}

void ModemSendQueue(size_t keep) {
    const size_t queued = lineQueue.size() - queueSent;
    if (queued <= keep) return;
    // Out of the queue before it goes: an end that interrupts the send (a signal) must not find
    // the bytes still queued and send them again.
    std::string rest;
    rest.swap(lineQueue);
    const size_t from = queueSent;
    const size_t send = queued - keep;
    queueSent = 0;
    SerialSendBytes(reinterpret_cast<const uint8_t*>(rest.data()) + from, send);
    // What is kept stays at the front of the queue; the buffer is kept for the next run of
    // output.
    if (!lineQueue.empty()) {
        lineQueue.insert(0, rest, from + send, keep);
        return;
    }
    lineQueue.swap(rest);
    queueSent = from + send;
    if (queueSent == lineQueue.size()) {
        lineQueue.clear();
        queueSent = 0;
    } else if (queueSent > lineQueue.size() / 2) {
        lineQueue.erase(0, queueSent);
        queueSent = 0;
    }
}

void ModemDropQueue() {
    lineQueue.clear();
    queueSent = 0;
}

size_t ModemQueue(std::string& text) {
    if (callerInfo.ansiGraphics &&
        ClearHomeRewrite(wireClears, text.data(), text.size(), homedScratch)) {
        lineQueue += homedScratch;
    } else if (queueSent == lineQueue.size()) {
        // Nothing queued: the bytes become the queue without a copy.
        lineQueue.swap(text);
        queueSent = 0;
    } else {
        lineQueue += text;
    }
    text.clear();
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(lineQueue.data());
    queueSent += SerialSendNow(bytes + queueSent, lineQueue.size() - queueSent);
    if (queueSent == lineQueue.size()) {
        lineQueue.clear();
        queueSent = 0;
    }
    return lineQueue.size() - queueSent;
}

void ModemWrite(const std::string& text) {
    // One call for the whole string; the driver keeps the byte order and the flow control.
    // With no port open (a COM number the driver has no device for) the driver drops it.
    // Anything queued goes first.
    ModemSendQueue();
    if (text.empty()) return;
    if (callerInfo.ansiGraphics &&
        ClearHomeRewrite(wireClears, text.data(), text.size(), homedScratch)) {
        SerialSendBytes(homedScratch);
        return;
    }
    SerialSendBytes(text);
}

void DoorWrite(const std::string& text) {
    if (text.empty()) return;
    ShowLocally(text);
    if (CallerIsRemote()) ModemWrite(text);
}

void DoorWriteLnPending(std::string_view text, std::string& pending) {
    DoorWriteLnPending(text, text, pending);
}

void DoorWriteLnPending(std::string_view text, std::string_view wireText, std::string& pending) {
    // The pieces are played locally in order and go to the line as one string: the same bytes
    // in the same order as writing each piece, without a send per piece.
    const bool remote = CallerIsRemote();
    LocalWrite(text);
    if (remote) pending += wireText;
    uint8_t remembered = textAttribute;
    if (callerInfo.ansiGraphics) {
        LocalSetAttribute(0x07);
        if (remote) pending += ColorSequence(0x07);
    }
    LocalWrite("\r\n");
    if (remote) pending += "\r\n";
    // Grey on black is what both screens hold after the line end: setting it again would change
    // nothing on either and only cost the caller eleven bytes a line.
    const bool greyAlready =
        remembered == 0x07 && textAttribute == 0x07 && LocalAnsiSequence().empty();
    if (callerInfo.ansiGraphics && !greyAlready) {
        LocalSetAttribute(remembered);
        if (remote) pending += ColorSequence(remembered);
    }
    MaybePresent();
}

void DoorWriteLn(const std::string& text) {
    std::string wire;
    DoorWriteLnPending(text, wire);
    ModemWrite(wire);
}

void DoorSetColor(int foreground, int background) {
    if (!callerInfo.ansiGraphics) return;
    uint8_t attribute = AttributeOf(foreground, background);
    LocalSetAttribute(attribute);
    if (CallerIsRemote()) ModemWrite(ColorSequence(attribute));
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

void DoorOutputReset() {
    wireClears = ClearHomeState{};
    homedScratch.clear();
    lineQueue.clear();
    queueSent = 0;
}
