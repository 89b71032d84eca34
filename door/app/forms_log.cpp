/*
 * Builds the texts that go into forms.dat and writes them there. The builders work on strings in
 * memory, with FormsAddLine ending each line, and a finished record goes out through
 * FormsLogAppend. CreateFormsLog has to run before that, because the later appends do not create a
 * missing file but stop the door.
 */
#include "door/app/forms_log.h"

#include "door/app/app_files.h"
#include "door/app/new_user_form.h"
#include "door/app/visiting_sysop_form.h"
#include "door/runtime/caller_info.h"
#include "door/runtime/door_exit.h"
#include "door/term/door_output.h"
#include "door/term/screen_files.h"
#include "platform/dos_files.h"

const char* const formsLogName = "forms.dat";
const char* const dayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
bool formIncomplete = false;
const char* const formsUpgradeLine = "Upgraded security level!";
const char* const formsEndLine =
    "************************** END OF USER **************************";

namespace {

// 22 hyphens, used both above and below the name and date of a stamp.
const std::string kStampRule(22, '-');

}  // namespace

void FormsAddLine(std::string& record, const std::string& line) {
    record += line;
    record += "\r\n";
}

std::string FormsLogHeader() {
    std::string header;
    FormsAddLine(header, "New User Tavrins Data.........");
    FormsAddLine(header, "");
    FormsAddLine(header, std::string(75, '-'));
    return header;
}

void CreateFormsLog() {
    // A file that is already there and writable keeps its records and gets no second header.
    if (FileExists(formsLogName)) return;
    // Created exclusively: of several nodes starting at once on a missing forms.dat, one writes
    // the header and the others find the file it made.
    int err = DosCreateNewFile(formsLogName, FormsLogHeader());
    if (err == kDosFileExists) {
        // Another node may have made the file since the check at the top; once it opens, nothing
        // is added to it here.
        if (FileExists(formsLogName)) return;
        // There but not writable (read-only, a device): writing the header to it fails with the
        // error the file gives, and the door stops.
        AppendOrStop(formsLogName, FormsLogHeader(), false);
        return;
    }
    // Any other error, such as a missing directory, stops the door now, before the caller has
    // typed anything.
    if (err) DoorFileFailure(err, formsLogName);
}

std::string FormDateLine(const ClockTime& date) {
    // A day outside 0 to 6 would index past dayNames, so it gets an empty name: day 9 on 1/7/1997
    // reads ", 1/7/1997".
    const char* name = date.dayOfWeek >= 0 && date.dayOfWeek < 7 ? dayNames[date.dayOfWeek] : "";
    return std::string(name) + ", " + std::to_string(date.month) + "/" + std::to_string(date.day) +
           "/" + std::to_string(date.year);
}

std::string FormStampText(const std::string& userName, const ClockTime& date) {
    std::string stamp;
    FormsAddLine(stamp, kStampRule);
    FormsAddLine(stamp, "Logged on Name: " + userName);
    FormsAddLine(stamp, FormDateLine(date));
    FormsAddLine(stamp, kStampRule);
    return stamp;
}

// Adds to the string only; nothing reaches forms.dat until the record is appended. Name and clock
// are read at this moment, so the stamp bears the date of the call.
void WriteFormStamp(std::string& record) {
    record += FormStampText(callerInfo.userName, ClockNow());
}

std::string NewUserRecordLines(const NewUserAnswers& a) {
    std::string lines;
    FormsAddLine(lines, "Name: " + a.realName);
    FormsAddLine(lines, "Alias: " + a.alias);
    FormsAddLine(lines, "Address: " + a.address);
    FormsAddLine(lines, "City : " + a.city);
    FormsAddLine(lines, "State: " + a.state + "   Zip: " + a.zipCode);
    FormsAddLine(lines, "Voice Phone: " + a.voicePhone);
    FormsAddLine(lines, "Data Phone : " + a.dataPhone);
    FormsAddLine(lines, "DOB: " + a.birthDate);
    FormsAddLine(lines, "Status: " + a.maritalStatus);
    FormsAddLine(lines, "Sex: " + a.sex);
    FormsAddLine(lines, "Heard of BBS from: " + a.heardFrom);
    FormsAddLine(lines, "Called BBS for   : " + a.calledFor);
    return lines;
}

std::string VisitingSysopRecordLines(const VisitingSysopAnswers& a) {
    std::string lines;
    FormsAddLine(lines, "----------VISITING SYSOP-----------");
    FormsAddLine(lines, "BBS Name: " + a.bbsName);
    FormsAddLine(lines, "BBS Phone: " + a.bbsPhone);
    FormsAddLine(lines, "Sysop's Name: " + a.sysopRealName);
    FormsAddLine(lines, "Alias: " + a.sysopAlias);
    FormsAddLine(lines, "BBS Software: " + a.bbsSoftware);
    FormsAddLine(lines, "Max. Baud Rate: " + a.maxBaudRate);
    FormsAddLine(lines, "Modem Brand: " + a.modemBrand);
    FormsAddLine(lines, "Comment 1: " + a.comment1);
    FormsAddLine(lines, "Comment 2: " + a.comment2);
    return lines;
}

// Carries its own CR LF and has no stamp block, so a refusal stands in forms.dat as one undated
// line.
std::string DisclaimerRefusalLine(const std::string& userName) {
    return userName + " Does not agree to the Disclaimer! Not Validated.\r\n";
}

void WriteDisclaimerRefusal() {
    FormsLogAppend(DisclaimerRefusalLine(callerInfo.userName));
}

void FormsLogCheckOpen() {
    // Appending nothing opens the file the way the record's append will, so a missing or
    // read-only forms.dat stops the door at the same point as it always has.
    AppendOrStop(formsLogName, "", false);
}

void FormsLogAppend(const std::string& record) {
    AppendOrStop(formsLogName, record, false);
}

void ShowCompletedForms() {
    DoorSetColor(3, 0);
    // The log holds text that callers typed, so it goes through DoorShowCallerText and not
    // DoorShowFile, which shows the door's own screens.
    DoorShowCallerText(formsLogName, true);
}

// Resets the flag in memory; forms.dat keeps its records.
void FormsLogReset() {
    formIncomplete = false;
}
