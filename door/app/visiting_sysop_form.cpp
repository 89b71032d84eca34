/*
 * Collects a visiting sysop's answers into a local struct and hands them to one writer, which logs
 * them and may raise the caller's level and time. The screen and plain forms share a table of
 * questions but differ in how strict they are: the screen form limits each answer's length and
 * asks the writer to test for blanks, the plain form does neither. The answers are gone once the
 * form returns; what lasts is the record, callerInfo and formIncomplete.
 */
#include "door/app/visiting_sysop_form.h"

#include <cstdint>

#include "door/app/forms_log.h"
#include "door/app/sysop_control.h"
#include "door/runtime/caller_info.h"
#include "door/runtime/status_line.h"
#include "door/term/console.h"
#include "door/term/door_input.h"
#include "door/term/door_output.h"
#include "door/term/screen_files.h"

namespace {

struct VisitingSysopField {
    std::string VisitingSysopAnswers::*answer;
    int row;    // screen form, input at column 25
    int width;  // screen form
    const char* prompt;
};

// The rows are screen positions on form2.scr, which is drawn once before the first question, so a
// changed layout there needs the same change here. They skip 9 and 13.
const VisitingSysopField kVisitingSysopFields[] = {
    {&VisitingSysopAnswers::bbsName, 5, 25, "Enter BBS Name: "},
    {&VisitingSysopAnswers::bbsPhone, 6, 25, "BBS Phone #: "},
    {&VisitingSysopAnswers::sysopRealName, 7, 25, "Sysop's Real Name: "},
    {&VisitingSysopAnswers::sysopAlias, 8, 25, "Sysop's Alias: "},
    {&VisitingSysopAnswers::bbsSoftware, 10, 25, "BBS Software: "},
    {&VisitingSysopAnswers::maxBaudRate, 11, 25, "Max. Baud Rate: "},
    {&VisitingSysopAnswers::modemBrand, 12, 25, "Modem Brand: "},
    {&VisitingSysopAnswers::comment1, 14, 48, "Additional Comments (line 1 50 characters: "},
    {&VisitingSysopAnswers::comment2, 15, 48, "Additional Comments (line 2 50 characters: "},
};

}  // namespace

void VisitingSysopFormScreen() {
    VisitingSysopAnswers answers;
    DoorShowFile("form2.scr", false);
    for (const VisitingSysopField& field : kVisitingSysopFields) {
        DoorGotoXY(25, field.row);
        DoorSetColor(15, 0);
        DoorReadLineMax(answers.*field.answer, field.width);
    }
    DoorGotoXY(4, 20);
    DoorSetColor(12, 0);
    DoorWriteLn("Writing Data to disk........");
    WriteVisitingSysopRecord(answers, true);
}

void VisitingSysopFormPlain() {
    VisitingSysopAnswers answers;
    for (const VisitingSysopField& field : kVisitingSysopFields) {
        DoorWrite(field.prompt);
        DoorReadLine(answers.*field.answer);
    }
    DoorWriteLn(" ");
    DoorWriteLn("Writing Data to disk........");
    // With false, blank answers leave formIncomplete alone, so a plain caller can skip questions
    // and still be upgraded, unless the flag was already set.
    WriteVisitingSysopRecord(answers, false);
}

void WriteVisitingSysopRecord(const VisitingSysopAnswers& answers, bool testEmpty) {
    FormsLogCheckOpen();
    std::string record = VisitingSysopRecordLines(answers);
    if (testEmpty) {
        for (const VisitingSysopField& field : kVisitingSysopFields) {
            if ((answers.*field.answer).empty()) formIncomplete = true;
        }
    }
    WriteFormStamp(record);
    // The flag may have been set earlier in the call by the new user form.
    bool upgraded = !formIncomplete;
    // The level is replaced but the minutes are added to what is left: 45 left and a setting of 30
    // give 75.
    if (upgraded) {
        callerInfo.securityLevel = sysopControl.visitingSysopLevel;
        // 16-bit arithmetic as the drop file keeps it; a negative setting takes minutes away.
        callerInfo.minutesLeft =
            static_cast<int16_t>(callerInfo.minutesLeft + sysopControl.visitingSysopMinutes);
        FormsAddLine(record, formsUpgradeLine);
    }
    FormsAddLine(record, formsEndLine);
    FormsLogAppend(record);
    // Redrawn only after callerInfo has its new values.
    if (upgraded) DrawStatusLine(true);
    ConsoleDelay(2000);
}
