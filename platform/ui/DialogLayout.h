#pragma once
// Checks a dialog template against the dialog font: a control whose text does not
// fit its rectangle is clipped on screen, and controls that overlap cover each
// other, so the check names both.
#include <string>
#include <vector>

#include "platform/ui/DialogTemplate.h"

class QFont;
class QRect;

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

// Where a control shows, in pixels. A combo box's height in a template counts its
// open list; closed it is one line high.
QRect ControlRect(const ControlDef& def, const DialogUnits& u, const QFont& font);

// Texts that do not fit their controls.
std::vector<LayoutProblem> CheckLayout(const DialogTemplate& t);

struct OverlapProblem {
    int templateId;
    size_t first, second; // indexes into the template's controls
};
// Controls that cover each other on screen. A group box or tab may hold controls
// wholly inside it (not across its edge), and a spin button sits on its buddy.
std::vector<OverlapProblem> CheckOverlaps(const DialogTemplate& t);

} // namespace ui
