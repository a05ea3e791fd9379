#pragma once
// A dialog's layout as data: the controls with their ids, kinds, captions and
// positions in dialog units. Each dialog class keeps one static template, so the
// control ids the handlers use are the ones the layout names.
#include <string_view>
#include <vector>

namespace ui {

enum class Ctl {
    Static,    // label; text may hold line breaks and wraps at the control's width (unless kNoWrap)
    Group,     // group box
    Button,    // push button
    DefButton, // default push button
    Check,     // check box
    Radio,     // radio button (kGroupStart begins a new group)
    Edit,      // one-line edit (kPassword, kNumber, kReadOnly, kMultiline)
    DropList,  // drop-down list (combo box without edit)
    ComboEdit, // combo box with an edit
    ListBox,
    ListView, // report list (kSingleSel, kEditLabels, kNoHeaderSort)
    Tree,
    Spin, // up-down button; buddy names its edit
    Slider,
    Progress,
    Icon, // picture or icon
    Tab,
    Custom,      // a custom-drawn window of the dialog's own (see CDialog::AttachCustom, AttachPicture)
    ColorSwatch, // a button that shows a colour
    ColorPatch,  // a colour shown in a sunken frame; neither a tab stop nor clickable
    HLine,       // a sunken horizontal line that separates parts of a dialog
};

enum CtlStyle : unsigned {
    kNone = 0,
    kPassword = 1u << 0,
    kNumber = 1u << 1,
    kReadOnly = 1u << 2,
    kMultiline = 1u << 3,
    kSingleSel = 1u << 4,
    kEditLabels = 1u << 5,
    kGroupStart = 1u << 6,
    kRightAlign = 1u << 7,
    kCenter = 1u << 8,
    kVertical = 1u << 9,
    kSunken = 1u << 10,
    kHidden = 1u << 11,
    kDisabled = 1u << 12,
    kOwnerData = 1u << 13, // ListView: rows live with the owner (CReportList)
    kNoWrap = 1u << 14,    // Static: one line per line break, cut at the right edge instead of wrapped
};

struct ControlDef {
    Ctl kind;
    int id; // -1 for controls no code refers to
    std::u16string_view text;
    int x, y, w, h; // dialog units
    unsigned style = kNone;
    int buddy = 0; // Spin: the edit it steps
};

struct DialogTemplate {
    DialogTemplate(int id_, std::u16string_view caption_, int width_, int height_, int pointSize_,
                   std::vector<ControlDef> controls_);
    DialogTemplate(const DialogTemplate& other);
    DialogTemplate& operator=(const DialogTemplate&) = default;
    ~DialogTemplate();

    int id;
    std::u16string_view caption;
    int width, height; // dialog units
    int pointSize;     // dialog font size in points
    std::vector<ControlDef> controls;
};

// Every template that exists now (user-interface thread), in creation order: the
// layout check walks them all.
std::vector<const DialogTemplate*> AllDialogTemplates();

} // namespace ui
