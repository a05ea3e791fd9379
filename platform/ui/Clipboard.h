#pragma once
// The clipboard (text and pictures) and the wait cursor.
#include <string>
#include <string_view>

class QImage;

namespace ui {

bool SetClipboardText(std::u16string_view text);
std::u16string GetClipboardText();
// True when the clipboard holds text, an empty text too.
bool ClipboardHasText();
bool SetClipboardImage(const QImage& image);

// Shows the busy cursor for its lifetime.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// How many wait cursors are up: the work under way, whatever a box that asks the
// user something shows meanwhile.
int WaitCursorDepth();

// Shows the arrow for its lifetime while a wait cursor is up: a box or dialog
// that waits for the user's answer is never busy itself. Every modal loop holds one.
class CArrowWhileAsking {
public:
    CArrowWhileAsking();
    ~CArrowWhileAsking();
    CArrowWhileAsking(const CArrowWhileAsking&) = delete;
    CArrowWhileAsking& operator=(const CArrowWhileAsking&) = delete;

private:
    bool pushed_;
};

} // namespace ui
