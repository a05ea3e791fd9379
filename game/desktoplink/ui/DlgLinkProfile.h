#pragma once
// What the two profile dialogs of the desktop link share: the list of registered
// programs reloaded at every opening, the drop-down list of their names, the lines
// that tell what is registered about the selected one (window size and title,
// board rectangle, the three calibrated colours), removing an entry, the option to
// start from the program's current position, and saving on OK. The link keeps the
// dialog to register a located program and to store a recorded sequence later.
#include <string>

#include "game/desktoplink/ProfileList.h"
#include "game/desktoplink/ui/ProfileSeal.h"
#include "platform/ui/Dialog.h"

namespace desktoplink {

class CDlgLinkProfile : public ui::CDialog {
public:
    enum : int {
        IDC_APPLICATION = 1276,
        IDC_DELETE = 1883,
        IDC_FROM_POSITION = 1589,
        IDC_WINDOW_SIZE = 1891,
        IDC_WINDOW_TITLE = 1892,
        IDC_BOARD_RECT = 1893,
        IDC_FIRST_COLOR = 1879,
        IDC_SECOND_COLOR = 1880,
        IDC_BOARD_COLOR = 1881,
    };

    CDlgLinkProfile(const ui::DialogTemplate* dialogTemplate, std::u16string path);

    // Set by the opener before DoModal: the caption, and the rectangle the
    // registration prompts and warnings are centred on.
    std::u16string caption;
    ui::Rect placement;

    // Where this installation keeps the mark of the profiles file it wrote.
    std::string sealFolder = ProfileSeal::DefaultFolder();

    // After OK: the start-position option.
    int startFromPosition = 0;

    ProfileList& List() { return list_; }
    // Deep copy of the selected entry; its index.
    int GetSelectedProfile(AutoAppProfile& out) const { return desktoplink::GetSelectedProfile(list_, out); }
    // Registration (index 1) or storing back (2..), then the list is saved.
    int UpdateProfile(AutoAppProfile& current, int index);
    // The questions of loading and registration, asked in boxes of this program.
    ProfileQuestions Questions();

    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;

protected:
    // Shows entry index in every control.
    void SelectProfile(int index);
    // The fields of the dialog's own kind.
    virtual void ShowOwnFields(const AutoAppProfile& p) = 0;
    AutoAppProfile& Selected() { return list_.entries[static_cast<size_t>(list_.selected)]; }
    bool HasSelection() const { return list_.selected >= 0 && list_.selected < static_cast<int>(list_.entries.size()); }
    void OnSelectionChanged();
    void OnDeleteEntry();

private:
    std::u16string path_;
    ProfileList list_;
};

} // namespace desktoplink
