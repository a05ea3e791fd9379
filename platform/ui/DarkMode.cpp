/*
 * Finds out whether the desktop prefers dark and supplies the matching colours. IsDarkMode asks
 * ReadAppsUseLightTheme on first use and caches the answer; the palette and colour functions go
 * through that cache. Sources are tried in order: the test reader, the desktop portal over D-Bus,
 * then the application's palette.
 */
#include "platform/ui/DarkMode.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QPalette>
#include <QWidget>

#include "platform/ui/Wnd.h"

namespace ui {

namespace {

int g_darkState = -1; // -1 not yet known, 0 light, 1 dark
// When set, it replaces the desktop entirely: its false is final and no other source is tried.
std::function<bool(int&)> g_reader;

// Roles not set here keep the colours of a default QPalette. Disabled text is set last, since
// setColor without a group fills all groups.
QPalette DarkPalette() {
    QPalette p;
    const QColor window(45, 45, 48), base(30, 30, 30), text(230, 230, 230), disabled(128, 128, 128);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(38, 79, 120));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

bool ReadPortal(int& value) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // Blocks the calling thread for up to 500 ms. The cache in IsDarkMode keeps that to one wait.
    QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    // The answer is a variant that may itself wrap a variant.
    QVariant v = reply.arguments().first();
    while (v.canConvert<QDBusVariant>()) v = v.value<QDBusVariant>().variant();
    bool ok = false;
    uint scheme = v.toUInt(&ok); // 0 no preference, 1 prefer dark, 2 prefer light
    if (!ok) return false;
    // The sense turns round here: scheme 1 gives 0 (dark), while 0 and 2 give 1 (light).
    value = scheme == 1 ? 0 : 1;
    return true;
}

} // namespace

// On false, value is left as it was unless the test reader changed it.
bool ReadAppsUseLightTheme(int& value) {
    if (g_reader) return g_reader(value);
    if (ReadPortal(value)) return true;
    if (qApp) {
        // No portal: a desktop theme with a dark window colour counts as dark.
        value = qApp->palette().color(QPalette::Window).lightness() < 128 ? 0 : 1;
        return true;
    }
    return false;
}

// The first call settles the answer. Without a portal it needs the QApplication to exist already,
// or light is what gets cached.
BOOL IsDarkMode() {
    if (g_darkState == 0 || g_darkState == 1) return g_darkState;
    int light = 1; // nothing readable means light
    ReadAppsUseLightTheme(light);
    g_darkState = light == 0 ? 1 : 0;
    return g_darkState;
}

void SetDarkTitleBar(CWnd* window) {
    if (window) SetDarkTitleBar(window->Widget());
}

// Sets the palette on the top-level window, from which the child widgets inherit. Light mode
// changes nothing.
void SetDarkTitleBar(QWidget* window) {
    if (!window || !IsDarkMode()) return;
    window->window()->setPalette(DarkPalette());
}

namespace {

uint32_t PaletteColorRef(QPalette::ColorRole role, const QColor& fallback) {
    const QColor c = IsDarkMode() ? DarkPalette().color(role) : qApp ? qApp->palette().color(role) : fallback;
    // Red goes in the lowest byte: the dark button colour (45, 45, 48) becomes 0x00302D2D.
    return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

} // namespace

uint32_t ButtonFaceColorRef() { return PaletteColorRef(QPalette::Button, QColor(0xF0, 0xF0, 0xF0)); }

uint32_t ButtonTextColorRef() { return PaletteColorRef(QPalette::ButtonText, QColor(0, 0, 0)); }

void ResetDarkModeForTest(std::function<bool(int&)> reader) {
    g_darkState = -1;
    g_reader = std::move(reader);
}

} // namespace ui
