#pragma once
// Digits-only edits (kNumber) hold signed ranges in a few dialogs: those edits
// take a leading minus as well.

namespace ui {

class CWnd;

// Lets the one-line number edit take a leading minus, typed or pasted; anything
// else but digits is still refused. A control that is not a one-line edit is
// left as it is.
void AllowLeadingMinus(CWnd* edit);

} // namespace ui
