/*
 * Converts between decimal text and double, and moves such numbers between an edit control and a
 * variable. DDX_Decimal uses the strict parser and stores the value; DDV_MinMaxDecimal then checks
 * it, so it must follow the DDX call of the same control.
 */
#include "platform/ui/DecimalExchange.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/base/CodePage.h"

namespace ui {

// The whole text must be one number, apart from blanks and tabs around it: " 1.5 " is read, "1.5x"
// is not. On false, value is untouched.
bool ParseDecimal(const std::u16string& text, double& value) {
    const std::string utf8 = platform::Utf16ToUtf8(text);
    const char* begin = utf8.c_str();
    while (*begin == ' ' || *begin == '\t') ++begin;
    if (*begin == '\0') return false;
    char* end = nullptr;
    // strtod sets errno only on a range error, so an old value must be cleared first.
    errno = 0;
    const double v = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE || !std::isfinite(v)) return false;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end != '\0') return false;
    value = v;
    return true;
}

bool ParseLeadingDecimal(const std::u16string& text, double& value) {
    const std::string utf8 = platform::Utf16ToUtf8(text);
    const char* begin = utf8.c_str();
    while (std::isspace(static_cast<unsigned char>(*begin))) ++begin;
    if (*begin == '\0') return false;
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// Fifteen significant digits hide binary rounding, so 0.1 prints as "0.1", and %g drops trailing
// zeros.
std::u16string FormatDecimal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    return platform::Utf8ToUtf16(text);
}

void DDX_Decimal(ui::CDataExchange* pDX, int id, double& value) {
    if (pDX->m_bFailed) return;
    pDX->m_idLastControl = id;
    if (!pDX->m_bSaveAndValidate) {
        pDX->m_pDlgWnd->SetDlgItemText(id, FormatDecimal(value));
        return;
    }
    double v = 0;
    if (!ParseDecimal(pDX->m_pDlgWnd->GetDlgItemText(id), v)) {
        pDX->Fail(u"数値を入力してください。");
        return;
    }
    // The old value is noted before it is overwritten, so a cancelled dialog can put it back.
    pDX->Remember(value);
    value = v;
}

// Both bounds are allowed. The variable already holds the new value when this check fails.
void DDV_MinMaxDecimal(ui::CDataExchange* pDX, double value, double minValue, double maxValue) {
    if (pDX->m_bFailed || !pDX->m_bSaveAndValidate) return;
    if (value < minValue || value > maxValue)
        pDX->Fail(FormatDecimal(minValue) + u" から " + FormatDecimal(maxValue) + u" までの数値を入力してください。");
}

} // namespace ui
