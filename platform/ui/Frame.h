#pragma once
// Frame, view and document: menu commands, tool buttons and accelerators go to the
// frame, which routes them to the active view, then the view's document, then
// itself. Update handlers on the same route enable and check menu items (when a
// menu opens) and tool buttons (on an idle timer).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <vector>

#include <QPointer>
#include <QRect>

#include "platform/ui/Menu.h"
#include "platform/ui/StatusBar.h"

class QMainWindow;
class QAction;
class QDockWidget;
class QImage;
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

// A still picture of the whole desktop, shown over it while the user drags or
// sizes a bar, on which the bar's tracking rectangle is drawn: the windows below
// are neither repainted nor disturbed while the rectangle moves.
class IFrozenDesktop {
public:
    virtual ~IFrozenDesktop() = default;
    // The screen position of the picture's top-left pixel: screen coordinates
    // less this are the picture's.
    virtual QPoint ScreenOrigin() const = 0;
    // What the window shows; drawn into, then shown by Invalidate.
    virtual QImage& Picture() = 0;
    // Shows again an area of the picture (picture coordinates).
    virtual void Invalidate(const QRect& area) = 0;
    virtual void Close() = 0;
};
// Opens one for its owner; null when the screen cannot be read here.
using FrozenDesktopOpener = std::function<std::unique_ptr<IFrozenDesktop>(CWnd* owner)>;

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
    // A table of accelerators that can be replaced at run time as a whole (the
    // keys of the previous table of the same id stop working).
    void SetAcceleratorTable(int tableId, const std::vector<std::pair<int, std::u16string>>& keys);

    // The menu bar can be taken away (its accelerators stay) and given back.
    void ShowMenuBar(bool show);
    bool IsMenuBarShown() const;
    // The shown menu bar takes the keyboard as after a lone Alt: its first title
    // is highlighted, the arrows, Enter and the mnemonics work it, and Escape
    // gives the keys back. For a bar shown by the release of an Alt that the bar,
    // hidden at the press, could not see.
    void MenuBarTakesKeys();

    // The status bar (made on first use).
    CStatusBar& StatusBar();

    // Control bars: bitmap tool bars and tool windows that dock on any side,
    // float, hide and show. Places as the programs store them.
    // kView (tool windows only): docked inside the active view, which places the
    // window itself; it floats in a tool window of its own like any other bar.
    enum BarPlace { kFloating = 0, kTop = 1, kLeft = 2, kBottom = 3, kRight = 4, kView = 5 };
    struct ToolButton {
        int id;         // command; 0 is a separator
        int image = -1; // index into the bar's bitmap strip
        std::u16string tip;
    };
    struct BarState {
        int place = kTop;
        Rect rect; // floating: on the screen; docked: bar minus frame edge by edge
        bool visible = true;
        bool operator==(const BarState&) const = default;
    };
    // strip holds the button images side by side, imageSize pixels square each.
    void CreateToolBar(int barId, std::u16string_view title, const QImage& strip, int imageSize,
                       const std::vector<ToolButton>& buttons);
    // Replaces a tool bar's buttons (the bitmap stays).
    void SetToolBarButtons(int barId, const std::vector<ToolButton>& buttons);
    // A window of the program (its widget moves into the bar) that floats and docks back.
    void AddToolWindow(int barId, std::u16string_view title, CWnd* content, int place);
    // The close box of the floating tool window runs onClose (on the loop, after
    // the click) instead of hiding the window.
    void SetToolWindowClose(int barId, std::function<void()> onClose);
    // Sized by its border, the floating tool window's frame (the rectangle of
    // GetBarState) shrinks to no less than width x height; a window already smaller
    // keeps that size or grows.
    void SetToolWindowLeast(int barId, int width, int height);
    void DockControlBar(int barId, int place);
    void FloatControlBar(int barId, int x, int y);
    // The width a bar floats at the first time it floats (a width kept from an
    // earlier run); from then on it floats at the size it last had floating.
    void SetFirstFloatWidth(int barId, int width);
    // The width the bar had when it last floated in this run (now, when it
    // floats), the width of SetFirstFloatWidth when it has not floated yet.
    int LastFloatWidth(int barId) const;
    // What a double click on a bar's gripper or caption does: a docked bar floats
    // where it last floated, a floating one docks back at the place in its row
    // where it last docked (at the end of the top side when it never did).
    void ToggleDocking(int barId);
    void ShowControlBar(int barId, bool show);
    bool IsControlBarVisible(int barId) const;
    bool IsControlBarFloating(int barId) const;
    BarState GetBarState(int barId) const;
    void SetBarState(int barId, const BarState& state);
    QToolBar* ToolBarOf(int barId) const;
    // What a bar's drag or size tracking draws its rectangle on. Without one, or
    // when it cannot open, the rectangle is a window of its own over the desktop.
    void SetFrozenDesktop(FrozenDesktopOpener open) { openFrozenDesktop_ = std::move(open); }

    // Full screen: the frame covers the screen; off gives the window back maximised
    // when maximised is set, else at its normal place and size.
    void SetFullScreen(bool on, bool maximised = false);
    bool IsFullScreen() const;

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
    bool IsCommandRadio(int id) const;
    // Triggers the accelerator or tool button of a command as the user would.
    void Trigger(int id);

protected:
    // A bar the user moves: docked, docked at another side or in another row, or
    // floated, by a drag or a double click. change moves it; a frame whose view
    // keeps its layout across its furniture overrides this to lay the view out
    // around the change (the frame's own size has not changed).
    virtual void MoveBar(int /*barId*/, const std::function<void()>& change) { change(); }
    // The close box on a tool bar's caption: the bar is hidden as a change of the
    // furniture (through MoveBar). A frame that keeps a switch for the bar
    // overrides this to turn the switch off too.
    virtual void CloseBar(int barId);

private:
    QAction* ActionFor(int id, std::u16string_view text);
    // Runs one command's update handler and sets all its actions by it (only
    // their check marks with marksOnly).
    void UpdateCommand(int id, bool marksOnly = false);
    // A command chosen from a menu, a tool button or an accelerator.
    void RunChosen(int id, const QPointer<QAction>& chosen);
    void BuildMenu(CMenu* menu, class QMenu* into);

    class BarDrag;
    struct Bar {
        QDockWidget* dock = nullptr;
        QToolBar* toolBar = nullptr; // tool bars
        std::vector<QIcon> images;
        std::vector<QAction*> buttons;
        QWidget* content = nullptr; // tool windows
        bool inView = false;        // content docked in the view
        QPointer<QObject> closeBox; // the filter of SetToolWindowClose
        QPointer<QObject> least;    // the filter of SetToolWindowLeast
        // The bar's most recent docked place and its rectangle there, relative to
        // the frame's window (place 0 until it docks by a drag or a toggle, or
        // leaves a side by either), and its most recent floating rectangle on the
        // screen.
        int firstFloatWidth = 0;
        int mruPlace = 0;
        QRect mruRect;
        QRect floatRect;
        // The side a saved state docked it on and the top-left corner of its saved
        // rectangle, relative to the frame's window (place 0 once it docks or
        // floats otherwise): the bars restored on one side are put into their rows
        // and their order along them by these corners.
        int restoredPlace = 0;
        QPoint restoredAt;
    };
    Bar* FindBar(int barId) const;
    void FitBarToButtons(Bar& bar);
    // Docks a bar on a side at the row and the place in the row that a rectangle
    // on the screen shows, and remembers that as where it last docked.
    void DockBarAt(Bar& bar, int place, const QRect& where);
    QRect DockedRect(const Bar& bar) const;
    // Docks the bars restored on a side anew, in the rows and the order of their
    // saved corners.
    void ArrangeRestoredBars(int place);
    void MoveIntoView(Bar& bar);
    void MoveOutOfView(Bar& bar);
    void RemoveAction(QAction* a);

    QMainWindow* window_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    CView* view_ = nullptr;
    std::multimap<int, QAction*> actions_;
    std::map<int, int> marks_; // per command, the mark its update handler set last
    std::map<int, std::vector<QAction*>> accelTables_;
    std::map<int, Bar> bars_;
    std::unique_ptr<CStatusBar> status_;
    bool menuShown_ = true;
    FrozenDesktopOpener openFrozenDesktop_;
};

} // namespace ui
