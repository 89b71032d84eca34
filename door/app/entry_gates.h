#pragma once
// The checks that keep unwanted callers out: the disclaimer and the new-user password at entry,
// and the comparison of the new user form's answers with the drop file when the caller leaves.
// A failed gate hangs up and returns; the next key wait then finds the carrier gone. None of them
// ends the program itself.
#include <array>
#include <string>

struct CallerInfo;
struct NewUserAnswers;

// Shows the disclaimer and takes one key; "N" or "n" notes the refusal in forms.dat and the
// caller log and hangs up. Any other key agrees.
void DisclaimerGate();
// One try at the password on nup.scr; a wrong one is logged, told and hung up on.
void NewUserPasswordGate();

// Which of name, alias and voice phone differ, in that order, letter case and blanks at either
// end aside.
std::array<bool, 3> DropFileDifferences(const CallerInfo& caller, const NewUserAnswers& answers);
// True when all three pairs are equal; each difference shows the message and hangs up.
bool DropFileMatchGate();
