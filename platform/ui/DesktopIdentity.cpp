/*
 * Sets the application-wide desktop file name and window icon, using the picture file when the
 * theme lacks the named icon.
 */
#include "platform/ui/DesktopIdentity.h"

#include <QApplication>
#include <QIcon>

namespace ui {

void SetDesktopIdentity(const char* desktopFileName, const char* iconName, const std::string& iconFallback) {
    QGuiApplication::setDesktopFileName(QString::fromUtf8(desktopFileName));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QString::fromUtf8(iconName), QIcon(QString::fromStdString(iconFallback))));
}

} // namespace ui
