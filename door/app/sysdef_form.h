#pragma once
// The sysop's own questionnaire from SYSDEF.DAT: up to 30 questions, answers of at most 45
// characters, one record of question and answer lines in forms.dat. It never upgrades.
#include <string>
#include <vector>

extern const char* const sysdefFileName;  // "SYSDEF.DAT"
constexpr int kSysdefMaxQuestions = 30;
constexpr int kSysdefAnswerLength = 45;

// The questions that will be asked: file order, the first always, none after the first empty
// line, at most 30.
std::vector<std::string> SysopQuestionsToAsk(const std::string& fileBytes);

void SysopDefinedForm();
