#pragma once
// Frame, view and document: menu commands, tool buttons and accelerators go to the
// frame, which routes them to the active view, then the view's document, then
// itself. Update handlers on the same route enable and check menu items (when a
// menu opens) and tool buttons (on an idle timer).
#include <map>
#include <string>
#include <string_view>

#include "platform/ui/Menu.h"

class QMainWindow;
class QAction;
class QToolBar;

namespace ui {

class CDocument : public CCmdTarget {};

class CView : public CWnd {
public:
    void SetDocument(CDocument* document) { document_ = document; }
    CDocument* GetDocument() const { return document_; }
    bool OnCmdMsg(int id, int code) override;
    bool OnUpdateCmdUI(CCmdUI& cmdUI) override;
    bool HasCommandHandler(int id) const override;
    // Gives the view a widget of its own (the frame's central area).
    void AttachViewWidget(QWidget* widget) { AttachWidget(widget, false); }

private:
    CDocument* document_ = nullptr;
};

class CFrameWnd : public CWnd {
public:
    static constexpr unsigned kIdleUpdateTimer = 0xFFF0;

    CFrameWnd();
    ~CFrameWnd() override;

    void Create(std::u16string_view caption);
    void SetActiveView(CView* view);
    CView* GetActiveView() const { return view_; }
    // The menu bar from a menu of pop-ups (the menu must outlive the frame).
    void SetMenuBar(CMenu* bar);
    void AddToolButton(int id, std::u16string_view text);
    void AddAccelerator(int id, std::u16string_view keys); // e.g. u"Ctrl+O"

    bool OnCmdMsg(int id, int code) override;
    bool OnUpdateCmdUI(CCmdUI& cmdUI) override;
    bool HasCommandHandler(int id) const override;
    void OnTimer(unsigned id) override;
    // Closes the frame's window (the close box only asks, through WM_CLOSE).
    void DestroyWindow() override;
    // Runs the update handlers for every menu item and tool button now.
    void UpdateCommandUI();
    // The state last set for a command's actions (tests).
    bool IsCommandEnabled(int id) const;
    bool IsCommandChecked(int id) const;
    // Triggers the accelerator or tool button of a command as the user would.
    void Trigger(int id);

private:
    QAction* ActionFor(int id, std::u16string_view text);
    void BuildMenu(CMenu* menu, class QMenu* into);

    QMainWindow* window_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    CView* view_ = nullptr;
    std::multimap<int, QAction*> actions_;
};

} // namespace ui
