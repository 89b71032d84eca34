#pragma once
// forms.dat, the completed-forms log: its header, the stamp block every record carries, the
// layouts of the records, and the flag that rules out upgrades once an answer was left empty.
// Each record is built whole in memory and reaches the file with one append, so records from
// several nodes sharing forms.dat never interleave.
#include <string>

#include "platform/clock.h"

struct NewUserAnswers;
struct VisitingSysopAnswers;

extern const char* const formsLogName;  // "forms.dat"
extern const char* const dayNames[7];   // indexed by the day of the week, 0 = Sunday
// Set by an empty answer in the new user form or the full-screen visiting sysop form; never
// cleared while the door runs.
extern bool formIncomplete;
// Back to no form left incomplete.
void FormsLogReset();

extern const char* const formsUpgradeLine;  // "Upgraded security level!"
extern const char* const formsEndLine;      // the 65-character END OF USER line

// Creates forms.dat with its three header lines when it does not pass FileExists.
void CreateFormsLog();
// The header lines, CR LF after each.
std::string FormsLogHeader();

// "Tuesday, 1/7/1997": the day's name, month, day and year without leading zeros.
std::string FormDateLine(const ClockTime& date);
// The four stamp lines for a caller and a date.
std::string FormStampText(const std::string& userName, const ClockTime& date);
// Appends the stamp block for callerInfo.userName and today's date to a record being built.
void WriteFormStamp(std::string& record);
// Appends the line and CR LF to a record being built.
void FormsAddLine(std::string& record, const std::string& line);

// Lines 5 to 16 of a new user record (the answers, state and zip on one line).
std::string NewUserRecordLines(const NewUserAnswers& answers);
// Lines 1 to 10 of a visiting sysop record (the title line and the nine answers).
std::string VisitingSysopRecordLines(const VisitingSysopAnswers& answers);
// userName followed by " Does not agree to the Disclaimer! Not Validated." and CR LF.
std::string DisclaimerRefusalLine(const std::string& userName);
// Appends the refusal line of the current caller to forms.dat.
void WriteDisclaimerRefusal();

// Opens forms.dat for appending and closes it again, writing nothing: where a writer would open
// the file, a failure stops the door there rather than after the caller has typed.
void FormsLogCheckOpen();
// Appends a whole record to forms.dat with one write; a failure is the run-time failure stop.
void FormsLogAppend(const std::string& record);

// Shows forms.dat to the caller page by page in cyan.
void ShowCompletedForms();
