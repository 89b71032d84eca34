/*
 * Asks the new user questions, in a screen form or a plain one, and turns the answers into a log
 * record and perhaps a higher level. Both forms walk kNewUserFields and store through StoreAnswer
 * into newUserAnswers, which WriteNewUserRecord reads afterwards, so a form has to run first. A
 * record with every answer given raises callerInfo.securityLevel; one with a gap is still logged,
 * without the upgrade.
 */
#include "door/app/new_user_form.h"

#include "door/app/forms_log.h"
#include "door/app/sysop_control.h"
#include "door/runtime/caller_info.h"
#include "door/runtime/status_line.h"
#include "door/term/console.h"
#include "door/term/door_input.h"
#include "door/term/door_output.h"
#include "door/term/screen_files.h"

NewUserAnswers newUserAnswers;

namespace {

// The member pointer lets one loop ask, store and check every answer; a new question needs a row
// here and, to be logged, a place in what NewUserRecordLines writes.
struct NewUserField {
    std::string NewUserAnswers::*answer;
    size_t maxLength;
    const char* label;   // screen form
    int width;           // screen form input width
    const char* prompt;  // plain form
};

const NewUserField kNewUserFields[] = {
    {&NewUserAnswers::realName, 21, "Name:", 21, "Enter your Real Name: "},
    {&NewUserAnswers::alias, 21, "Alias:", 21, "Enter your Alias: "},
    {&NewUserAnswers::address, 21, "Address:", 21, "Address: "},
    {&NewUserAnswers::city, 21, "City:", 21, "City: "},
    {&NewUserAnswers::state, 2, "State:", 2, "State: "},
    {&NewUserAnswers::zipCode, 5, "ZipCode:", 5, "ZipCode: "},
    {&NewUserAnswers::voicePhone, 13, "Voice Phone:", 13, "Voice Phone: "},
    {&NewUserAnswers::dataPhone, 13, "Data Phone:", 13, "Data Phone: "},
    {&NewUserAnswers::birthDate, 13, "BirthDate:", 13, "BirthDate: "},
    {&NewUserAnswers::maritalStatus, 13, "Marital Status (Married, Sinlge, Divorced, etc.:", 13,
     "Marital Status (Single/Married/Divorced/Widowed): "},
    {&NewUserAnswers::sex, 13, "Your Sex (M/F):", 13, "Your Sex M/F: "},
    {&NewUserAnswers::heardFrom, 30, "Where di you hear about this bbs?:", 30,
     "Where did you hear about this bbs?: "},
    {&NewUserAnswers::calledFor, 30, "What did you call this bbs for? (message, files, etc..:", 30,
     "What did you call this bbs for?: "},
};

std::string Alternating(int width) {
    std::string run;
    for (int i = 0; i < width; ++i) run += (i % 2 == 0) ? '\x1F' : '\x1E';
    return run;
}

// The plain form reads with no length of its own, so this cut is what holds its answers to the
// limit: a ZipCode of "123456789" is kept as "12345".
void StoreAnswer(const NewUserField& field, std::string answer) {
    if (answer.size() > field.maxLength) answer.resize(field.maxLength);
    newUserAnswers.*field.answer = answer;
}

}  // namespace

std::string FieldFiller(int width) {
    // Two runs, each starting afresh: positions 8 and 9 both hold \x1F, where a single run of 30
    // would have \x1E at position 9.
    if (width == 30) return Alternating(9) + Alternating(21);
    return Alternating(width);
}

void NewUserFormScreen() {
    for (const NewUserField& field : kNewUserFields) {
        // configed.scr is drawn again for every question; one that clears the screen gives each
        // question a fresh page.
        DoorShowFile("configed.scr", false);
        DoorGotoXY(8, 8);
        DoorSetColor(9, 0);
        DoorWrite(field.label);
        DoorGotoXY(8, 9);
        DoorSetColor(1, 0);
        DoorWrite("[");
        DoorSetColor(8, 0);
        DoorWrite(FieldFiller(field.width));
        DoorSetColor(1, 0);
        DoorWrite("]");
        // Back to the first cell inside the bracket, so typing replaces the filler.
        DoorGotoXY(9, 9);
        DoorSetColor(2, 0);
        std::string answer;
        DoorReadLineMax(answer, field.width);
        StoreAnswer(field, answer);
    }
}

void NewUserFormPlain() {
    for (const NewUserField& field : kNewUserFields) {
        DoorWrite(field.prompt);
        DoorSetColor(2, 0);
        std::string answer;
        DoorReadLine(answer);
        StoreAnswer(field, answer);
    }
}

void WriteNewUserRecord() {
    // Comes ahead of the screen message and of any change to the caller's level.
    FormsLogCheckOpen();
    DoorGotoXY(4, 20);
    DoorSetColor(12, 0);
    DoorWriteLn("Writing Data to disk........");
    std::string record;
    WriteFormStamp(record);
    record += NewUserRecordLines(newUserAnswers);
    for (const NewUserField& field : kNewUserFields) {
        // One empty answer is enough to withhold the upgrade. The flag is only set here, so one
        // already true on entry withholds it too.
        if ((newUserAnswers.*field.answer).empty()) formIncomplete = true;
    }
    bool upgraded = !formIncomplete;
    if (upgraded) {
        // A plain assignment, not a maximum: it is a raise because the menu offers this form only
        // to callers below newUserLevel. Afterwards FormCompleted is true and choice 1 refuses the
        // form.
        callerInfo.securityLevel = sysopControl.newUserLevel;
        FormsAddLine(record, formsUpgradeLine);
    }
    FormsAddLine(record, formsEndLine);
    // The record is built whole and appended once, with the upgrade line, if there is one, between
    // the answers and the end line.
    FormsLogAppend(record);
    // Drawn after the level is set, so the status line can show the new one.
    if (upgraded) DrawStatusLine(true);
    ConsoleDelay(2000);
}

// Empties every answer, so one caller's replies do not stay for the next use of the form.
void NewUserFormReset() {
    newUserAnswers = NewUserAnswers{};
}
