#pragma once
// Data exchange of decimal numbers in an edit control (values in discs): the
// dialog layer exchanges only integers and texts.
#include <string>

#include "platform/ui/Dialog.h"

namespace ui {

// Reads a number such as "-1.5"; false for an empty text, trailing characters or
// something that is not a finite number.
bool ParseDecimal(const std::u16string& text, double& value);
// Reads the number a text begins with, as a score typed by hand is read: blanks
// before it are skipped and whatever follows it is ignored ("1.5x" is 1.5, "2 3"
// is 2). False when the text does not begin with a finite number ("nan", "inf",
// "1e999" lie in no range); the caller checks the range.
bool ParseLeadingDecimal(const std::u16string& text, double& value);
// The shortest text that reads back as value ("-64", "1.5").
std::u16string FormatDecimal(double value);

void DDX_Decimal(ui::CDataExchange* pDX, int id, double& value);
void DDV_MinMaxDecimal(ui::CDataExchange* pDX, double value, double minValue, double maxValue);

} // namespace ui
