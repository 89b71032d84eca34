#pragma once
// Comments to the sysop in comment.txt, and the sysop's reading of them.
#include <string>

#include "platform/clock.h"

extern const char* const commentFile;  // "comment.txt"

// Lines 1 to 4 of a comment: To, From, the date, the row of equals signs.
std::string CommentHeaderText(const std::string& userName, const ClockTime& date);
// The closing rule: 63 bytes 0xC4 and CR LF.
std::string CommentClosingRule();

// Menu choice 3: refuses when allowComments is "N", otherwise logs, writes the header and runs
// the editor.
void CommentToSysop();
void WriteCommentHeader();
// Takes up to ten lines; each reaches comment.txt as soon as Enter is pressed.
void CommentEditor();
// Shows comment.txt with the reminder to delete it, then the pause prompt.
void ReadWaitingMail();
