#pragma once
// The visiting sysop form: nine questions about the caller's own board, on form2.scr for an
// ANSI caller or as plain prompts. Completing it appends a record and, unless an answer was left
// empty, sets the visiting sysop level and adds the sysop's minutes to the call at once.
#include <string>

struct VisitingSysopAnswers {
    std::string bbsName;
    std::string bbsPhone;
    std::string sysopRealName;
    std::string sysopAlias;
    std::string bbsSoftware;
    std::string maxBaudRate;
    std::string modemBrand;
    std::string comment1;
    std::string comment2;
};

void VisitingSysopFormScreen();
void VisitingSysopFormPlain();
// Appends the record; with testEmpty an empty answer sets formIncomplete. Upgrades while
// formIncomplete is false, redraws the status line, waits two seconds.
void WriteVisitingSysopRecord(const VisitingSysopAnswers& answers, bool testEmpty);
