#pragma once
// Data exchange of decimal numbers in an edit control (values in discs): the
// dialog layer exchanges only integers and texts.
#include <string>

#include "platform/ui/Dialog.h"

namespace ui {

// Reads a number such as "-1.5"; false for an empty text, trailing characters or
// something that is not a finite number.
bool ParseDecimal(const std::u16string& text, double& value);
// The shortest text that reads back as value ("-64", "1.5").
std::u16string FormatDecimal(double value);

void DDX_Decimal(ui::CDataExchange* pDX, int id, double& value);
void DDV_MinMaxDecimal(ui::CDataExchange* pDX, double value, double minValue, double maxValue);

} // namespace ui
