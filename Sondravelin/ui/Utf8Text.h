#pragma once
// The window texts are written as UTF-8 literals; T turns one into a QString.
#include <QString>

namespace sondra {

inline QString T(const char* s) { return QString::fromUtf8(s); }

} // namespace sondra
