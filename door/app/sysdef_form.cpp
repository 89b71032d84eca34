#include "door/app/sysdef_form.h"

#include <cerrno>

#include "door/app/forms_log.h"
#include "door/runtime/caller_info.h"
#include "door/runtime/door_exit.h"
#include "door/runtime/text_reader.h"
#include "door/term/door_input.h"
#include "door/term/door_output.h"
#include "door/term/screen_files.h"
#include "platform/dos_files.h"

const char* const sysdefFileName = "SYSDEF.DAT";

std::vector<std::string> SysopQuestionsToAsk(const std::string& fileBytes) {
    TextReader reader;
    TextReaderFromBytes(reader, fileBytes);
    // The first question is asked even when its line is empty, or when the file has no line at
    // all; the first empty line ends the list.
    std::vector<std::string> questions{ReadTextLine(reader)};
    if (questions.front().empty()) return questions;
    while (questions.size() < static_cast<size_t>(kSysdefMaxQuestions) &&
           !TextReaderAtEnd(reader)) {
        std::string line = ReadTextLine(reader);
        if (line.empty()) break;
        questions.push_back(line);
    }
    return questions;
}

void SysopDefinedForm() {
    if (callerInfo.ansiGraphics) DoorShowFile("configed.scr", false);

    std::string bytes;
    if (!TextFileRead(sysdefFileName, bytes)) {
        DoorFileFailure(DosErrorForPath(DosResolvePath(sysdefFileName), errno, false),
                        sysdefFileName);
    }
    std::vector<std::string> questions = SysopQuestionsToAsk(bytes);

    // The record is gathered here and appended whole once the last answer is in, so a record
    // never mixes with another node's and a form cut short leaves nothing half-written.
    FormsLogCheckOpen();
    std::string record;
    WriteFormStamp(record);
    for (const std::string& question : questions) {
        DoorGotoXY(8, 8);
        DoorSetColor(9, 0);
        DoorWrite(question);
        DoorGotoXY(8, 9);
        DoorSetColor(2, 0);
        std::string answer;
        DoorReadLineMax(answer, kSysdefAnswerLength);
        FormsAddLine(record, question + " : " + answer);
    }
    FormsLogAppend(record);
}
