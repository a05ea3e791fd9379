#pragma once
// Checks a dialog template against the dialog font: a control whose text does not
// fit its rectangle is clipped on screen, so the check names it.
#include <string>
#include <vector>

#include "platform/ui/DialogTemplate.h"

class QFont;

namespace ui {

struct LayoutProblem {
    int templateId;
    int controlId;
    std::u16string text;
    int needWidth, haveWidth;   // pixels
    int needHeight, haveHeight; // pixels
};

// Pixels per four horizontal and eight vertical dialog units of the template's font.
struct DialogUnits {
    double baseX, baseY;
    int X(int x) const { return int(x * baseX / 4 + 0.5); }
    int Y(int y) const { return int(y * baseY / 8 + 0.5); }
};
DialogUnits UnitsOf(const DialogTemplate& t);
QFont DialogFont(const DialogTemplate& t);

std::vector<LayoutProblem> CheckLayout(const DialogTemplate& t);

} // namespace ui
