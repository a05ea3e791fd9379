#pragma once
// UTF-16 program text <-> QString, used only inside the layer and in Qt-side code.
#include <QString>
#include <string>
#include <string_view>

namespace ui {

inline QString ToQ(std::u16string_view s) {
    return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size()));
}
inline std::u16string FromQ(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}
// Our texts mark mnemonics as "&M" and a literal ampersand as "&&", which is
// what Qt reads, so they pass unchanged.
inline QString MnemonicText(std::u16string_view s) { return ToQ(s); }

} // namespace ui
