#pragma once
// The new user form: thirteen questions asked on the configed.scr screen for an ANSI caller or
// as plain prompts otherwise, and the record that completing it appends to forms.dat.
#include <string>

struct NewUserAnswers {
    std::string realName;       // at most 21
    std::string alias;          // 21
    std::string address;        // 21
    std::string city;           // 21
    std::string state;          // 2
    std::string zipCode;        // 5
    std::string voicePhone;     // 13
    std::string dataPhone;      // 13
    std::string birthDate;      // 13
    std::string maritalStatus;  // 13
    std::string sex;            // 13
    std::string heardFrom;      // 30
    std::string calledFor;      // 30
};

// The last run's answers for the whole call; empty until the form first runs.
extern NewUserAnswers newUserAnswers;
// Back to no answers given.
void NewUserFormReset();

// The empty input field of the screen form: width bytes alternating 0x1F and 0x1E from 0x1F;
// the 30-byte field is the 9-byte run followed by the 21-byte run.
std::string FieldFiller(int width);

void NewUserFormScreen();
void NewUserFormPlain();
// Shows the saving message, appends the record, raises securityLevel to newUserLevel when no
// answer was ever left empty, waits two seconds.
void WriteNewUserRecord();
