/*
 * Lets a caller leave a comment in comment.txt and shows that file again on request. A comment is
 * built from separate appends: a header, then the editor's lines as they are typed, then a closing
 * rule. The header has to come first because its append may create the file, which the later ones
 * do not.
 */
#include "door/app/comments.h"

#include "door/app/app_files.h"
#include "door/app/forms_log.h"
#include "door/app/pause.h"
#include "door/app/sysop_control.h"
#include "door/runtime/caller_info.h"
#include "door/term/console.h"
#include "door/term/door_input.h"
#include "door/term/door_output.h"
#include "door/term/screen_files.h"

const char* const commentFile = "comment.txt";

namespace {

constexpr int kCommentMaxLines = 10;

}  // namespace

std::string CommentHeaderText(const std::string& userName, const ClockTime& date) {
    std::string header;
    FormsAddLine(header, "To: Sysop");
    FormsAddLine(header, "From: " + userName);
    FormsAddLine(header, FormDateLine(date));
    FormsAddLine(header, std::string(62, '='));
    return header;
}

std::string CommentClosingRule() {
    return std::string(63, '\xC4') + "\r\n";
}

void CommentToSysop() {
    // Only an exact "N" refuses; an empty or other value lets the comment through.
    if (sysopControl.allowComments == "N") {
        DoorClearScreen();
        DoorSetColor(2, 0);
        DoorWriteLn("Sorry, Your sysop is not allowing Comments within this section of the");
        DoorWriteLn("bulletin board!  Try the message section before you logoff the board!");
        PauseForSpace();
        return;
    }
    LogCaller("User has entered a comment.  Please check VORK for your mail!");
    WriteCommentHeader();
    CommentEditor();
}

void WriteCommentHeader() {
    // A missing comment.txt is created by the same single append that writes the header, so a
    // comment another node has just begun is never cut off. A read-only one still fails.
    bool create = !FileExists(commentFile);
    AppendOrStop(commentFile, CommentHeaderText(callerInfo.userName, ClockNow()), create);
}

void CommentEditor() {
    DoorClearScreen();
    DoorSetColor(12, 0);
    DoorWriteLn("You may enter 10 lines of 60 characters each.  Your Comment will be");
    DoorWriteLn("saved for the sysop to review! ");
    DoorWriteLn("*NOTE* There is no word wrapping so you must press <ENTER> at the end");
    DoorWriteLn("of each line!");
    DoorSetColor(11, 0);
    DoorWriteLn("         1         2         3         4         5         6");
    DoorSetColor(3, 0);
    std::string ruler = "\xC3";
    // Columns 2 to 59 lie between the two end pieces, so the ruler is 60 wide, with ticks at 5, 10
    // and so on to 55.
    for (int column = 2; column < 60; ++column) ruler += column % 5 == 0 ? '\xC5' : '\xC4';
    ruler += '\xB4';
    DoorWriteLn(ruler);

    for (int line = 1; line <= kCommentMaxLines; ++line) {
        std::string text;
        DoorReadLine(text);
        // Each line reaches the file as Enter is pressed: a call that ends in the middle keeps
        // what was typed.
        AppendOrStop(commentFile, text + "\r\n", false);
        // Tested after the append, so the empty line that ends a comment is stored too: one line
        // and an empty one leave the text, a blank line and the closing rule. After ten lines the
        // loop ends without one.
        if (text.empty()) break;
    }
    AppendOrStop(commentFile, CommentClosingRule(), false);

    DoorSetColor(9, 0);
    DoorWriteLn(" ");
    DoorWriteLn("Saving Comment to Sysop!!!!!");
    ConsoleDelay(1000);
}

void ReadWaitingMail() {
    DoorClearScreen();
    DoorShowCallerText(commentFile, true);
    DoorSetColor(11, 0);
    DoorWriteLn("Don't forget to delete COMMENT.TXT from DOS!");
    PauseForSpace();
}
