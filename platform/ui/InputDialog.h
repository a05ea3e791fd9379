#pragma once
// A one-line input dialog (title, prompt, the edit's label, optional masking) and
// the edit-password prompt built on it.
#include <optional>
#include <string>

#include "platform/ui/Dialog.h"

namespace ui {

class CInputDialog : public CDialog {
public:
    static constexpr int kPromptId = 1848;
    static constexpr int kEditId = 1417;
    static constexpr int kLabelId = 1884;
    static constexpr int kEditLimit = 1023;

    CInputDialog();
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    std::u16string title;
    std::u16string prompt;
    std::u16string label; // before the edit; its mnemonic moves the focus there
    std::u16string value;
    // The longest text OK takes; a longer one is refused with a warning that names
    // it. The edit itself takes at most 1023 characters.
    int maxChars = 1024;
    bool masked = false;
    // The screen rectangle the dialog is centred on; without it a dialog with no
    // owner centres itself on the screen.
    std::optional<Rect> centreOn;
};

// The options' password-protection switch, copied in when the document starts.
void SetPasswordProtection(bool on);
bool PasswordProtection();

// mode 0: ask for the password of a protected file. mode 1: set a password for a
// save (entered twice; empty means no protection). true with out filled (at most
// 1023 characters) when confirmed, false when cancelled.
bool AskEditPassword(int mode, std::u16string& out, CWnd* parent);

} // namespace ui
