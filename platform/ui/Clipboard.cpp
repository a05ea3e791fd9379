/*
 * Moves text and pictures between the program and Qt's clipboard, and shows cursors for the
 * lifetime of an object. Both cursor classes use Qt's stack of override cursors, so their objects
 * must end in the reverse order of their creation.
 */
#include "platform/ui/Clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QImage>
#include <QMimeData>

#include "platform/ui/QtText.h"

namespace ui {

bool SetClipboardText(std::u16string_view text) {
    QClipboard* c = QGuiApplication::clipboard();
    if (!c) return false;
    c->setText(ToQ(text));
    return true;
}

std::u16string GetClipboardText() {
    QClipboard* c = QGuiApplication::clipboard();
    return c ? FromQ(c->text()) : std::u16string();
}

bool ClipboardHasText() {
    QClipboard* c = QGuiApplication::clipboard();
    const QMimeData* data = c ? c->mimeData() : nullptr;
    return data && data->hasText();
}

bool SetClipboardImage(const QImage& image) {
    QClipboard* c = QGuiApplication::clipboard();
    if (!c || image.isNull()) return false;
    c->setImage(image);
    return true;
}

namespace {
int g_waitCursors = 0;
} // namespace

CWaitCursor::CWaitCursor() {
    // The count goes up and down with this class alone; an arrow pushed on top leaves it as it is.
    ++g_waitCursors;
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

CWaitCursor::~CWaitCursor() {
    QApplication::restoreOverrideCursor();
    --g_waitCursors;
}

int WaitCursorDepth() { return g_waitCursors; }

CArrowWhileAsking::CArrowWhileAsking() : pushed_(QApplication::overrideCursor() != nullptr) {
    if (pushed_) QApplication::setOverrideCursor(Qt::ArrowCursor);
}

CArrowWhileAsking::~CArrowWhileAsking() {
    // pushed_ was settled at construction, so the pop matches the push whatever cursor is shown by
    // now.
    if (pushed_) QApplication::restoreOverrideCursor();
}

} // namespace ui
