#include "ZKWorker/ZKWorkerConf/SettingsPage.h"

#include <cstring>

#include "platform/base/CodePage.h"

ui::BOOL CSettingsPage::OnApply() {
    if (modified_) {
        BeforeApply();
        if (!SaveToSettings())
            return ui::FALSE;
        AfterApplyStore();
        app_.ApplyPageSettings();
        SetPageModified(false);
    }
    return CPropertyPage::OnApply();
}

void CSettingsPage::SetPageModified(bool modified) {
    modified_ = modified;
    SetModified(modified);
}

void SetAnsiField(char* field, size_t size, const std::u16string& text) {
    std::memset(field, 0, size);
    platform::Utf16ToAnsi(text, field, size);
}

std::u16string GetAnsiField(const char* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n])
        ++n;
    return platform::AnsiToUtf16(std::string_view(field, n));
}
