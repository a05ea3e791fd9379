#pragma once
// The clipboard (text and pictures) and the wait cursor.
#include <string>
#include <string_view>

class QImage;

namespace ui {

bool SetClipboardText(std::u16string_view text);
std::u16string GetClipboardText();
bool SetClipboardImage(const QImage& image);

// Shows the busy cursor for its lifetime.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

} // namespace ui
