#pragma once
// CWnd: a window object with a handle, integer messages, timers and commands. Any
// thread may post to a window by handle; only the user-interface thread touches
// the widget behind it.
#include <QPointer>
#include <QWidget>

#include <string>
#include <string_view>

#include "platform/ui/MessageMap.h"
#include "platform/ui/UiTypes.h"

namespace ui {

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND GetSafeHwnd() const { return hwnd_; }
    // The widget behind the window: user-interface thread only (checked).
    QWidget* Widget() const;
    CWnd* GetParent() const { return parent_; }
    void SetParentWnd(CWnd* parent) { parent_ = parent; }

    // Thread-safe; messages to one window arrive in the order they were posted.
    // False when the window no longer exists.
    bool PostMessage(unsigned msg, WPARAM wp = 0, LPARAM lp = 0);
    // On the user-interface thread the handler runs at once; from another thread the
    // caller blocks until the user-interface thread has run it.
    LRESULT SendMessage(unsigned msg, WPARAM wp = 0, LPARAM lp = 0);

    // Timers by id: setting an id that runs replaces it; kill it in the handler for
    // a one-shot. Returns id (0 when the period is 0).
    unsigned SetTimer(unsigned id, unsigned periodMs);
    bool KillTimer(unsigned id);

    // The message handler: the class tables first, then the defaults below.
    virtual LRESULT WindowProc(unsigned msg, WPARAM wp, LPARAM lp);
    virtual void OnTimer(unsigned /*id*/) {}
    virtual void OnClose() { DestroyWindow(); }
    // A control of this window reported an event (code as in the map).
    virtual bool OnCommand(int id, int code);
    virtual bool OnNotify(NmHdr& nm);

    virtual void SetWindowText(std::u16string_view text);
    virtual std::u16string GetWindowText() const;
    // A control disabled while it holds its window's focus takes the focus back
    // when it is enabled again, unless the focus was moved meanwhile.
    void EnableWindow(bool enable = true);
    bool IsWindowEnabled() const;
    void ShowWindow(bool show = true);
    bool IsWindowVisible() const;
    void SetFocus();
    bool HasFocus() const;
    Rect GetClientRect() const;
    Rect GetWindowRect() const;
    void MoveWindow(int x, int y, int width, int height);
    // A font of the window's own (controls included): pixel height of the
    // character cell, weight 400 normal, 700 bold. An empty family keeps the family.
    void SetFont(std::u16string_view family, int pixelHeight, int weight = 400, bool italic = false);
    // Keeps a top-level window above the others (the system's topmost band).
    void SetTopMost(bool on);
    bool IsTopMost() const;

    virtual void DestroyWindow();

protected:
    // The widget becomes this window's; owned widgets are deleted with the window.
    void AttachWidget(QWidget* widget, bool owned);
    void DetachWidget();

private:
    HWND hwnd_;
    QPointer<QWidget> widget_; // cleared when a parent deleted the widget first
    bool ownsWidget_ = false;
    CWnd* parent_ = nullptr;
};

// The same by handle, for threads that keep only the handle.
bool PostMessage(HWND hwnd, unsigned msg, WPARAM wp = 0, LPARAM lp = 0);
LRESULT SendMessage(HWND hwnd, unsigned msg, WPARAM wp = 0, LPARAM lp = 0);
bool IsWindow(HWND hwnd);
CWnd* FromHandle(HWND hwnd); // user-interface thread only

// Shows a top-level window; a minimised one comes back in the state it had
// before it was minimised (maximised or full screen stays so).
void ShowRestored(QWidget* window);

} // namespace ui
