/*
 * Checks how commands and their update handlers travel from a frame or popup menu through the
 * active view to its document, and how the results show on menu items and tool buttons. Small
 * view, document and frame classes supply message maps whose handlers either append to a shared
 * log or flip a flag. The tests trigger commands, run update passes, then compare the log, the
 * flags and the enabled and checked states. Modal dialogs and popups are answered by handlers
 * queued beforehand, so nothing waits for a user.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Clock.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Frame.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/UiApplication.h"

using namespace ui;

namespace {

// ID_FILE_OPEN is mapped by both the test view and the test document, which is what makes routing
// order visible. ID_NOBODY is deliberately left out of the message maps here.
constexpr int ID_FILE_OPEN = 57601, ID_GAME_NEW = 32771, ID_VIEW_GRID = 32772, ID_FRAME_ONLY = 32773, ID_NOBODY = 32774;
constexpr int ID_SWITCH = 32775;

// Shared by the tests that check handler order, so each of those clears it before triggering
// anything.
std::vector<std::string> g_log;

class CTestDoc : public CDocument {
public:
    // Read only when an update handler runs, so a change here reaches the menu at the next update
    // pass, not at once.
    bool canNew = true;
    const MessageMap* GetMessageMap() const override {
        // Built once on the first call and shared by all instances; per-object state therefore
        // belongs in the handlers, not in the map. Passing the base class's map chains the lookup
        // to it.
        static const MessageMap map = MapOf<CTestDoc>(CDocument::GetMessageMap())
                                          .Command(ID_FILE_OPEN, &CTestDoc::OnOpen)
                                          .Command(ID_GAME_NEW, &CTestDoc::OnNew)
                                          .UpdateUI(ID_GAME_NEW, &CTestDoc::OnUpdateNew);
        return &map;
    }
    void OnOpen() { g_log.push_back("doc open"); }
    void OnNew() { g_log.push_back("doc new"); }
    void OnUpdateNew(CCmdUI& ui) { ui.Enable(canNew); }
};

class CTestView : public CView {
public:
    bool grid = true;
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map = MapOf<CTestView>(CView::GetMessageMap())
                                          .Command(ID_FILE_OPEN, &CTestView::OnOpen)
                                          .Command(ID_VIEW_GRID, &CTestView::OnGrid)
                                          .UpdateUI(ID_VIEW_GRID, &CTestView::OnUpdateGrid);
        return &map;
    }
    bool viewHandlesOpen = true;
    bool OnCmdMsg(int id, int code) override {
        // With the flag off, the view's own entry for this id is bypassed and the document gets
        // the command directly. The document pointer is not checked, so SetDocument must come
        // first.
        if (id == ID_FILE_OPEN && !viewHandlesOpen) return GetDocument()->OnCmdMsg(id, code);
        return CView::OnCmdMsg(id, code);
    }
    void OnOpen() { g_log.push_back("view open"); }
    void OnGrid() { grid = !grid; }
    void OnUpdateGrid(CCmdUI& ui) { ui.SetCheck(grid ? 1 : 0); }
};

// A switch whose command asks in a dialog first; OK turns it over.
class CSwitchView : public CView {
public:
    bool on = false;
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map = MapOf<CSwitchView>(CView::GetMessageMap())
                                          .Command(ID_SWITCH, &CSwitchView::OnSwitch)
                                          .UpdateUI(ID_SWITCH, &CSwitchView::OnUpdateSwitch);
        return &map;
    }
    void OnSwitch() {
        // Static because the dialog is given a pointer to the template rather than the template
        // itself.
        static const DialogTemplate ask{902, u"切り替え", 120, 40, 9, {}};
        CDialog dlg(&ask);
        // The flag changes only after DoModal returns, so an update pass made while the dialog is
        // open still reports the old state.
        if (dlg.DoModal() == IDOK) on = !on;
    }
    void OnUpdateSwitch(CCmdUI& ui) { ui.SetCheck(on ? 1 : 0); }
};

// A switch grayed while a long job runs: its handler then sets no mark.
class CBusySwitchView : public CView {
public:
    bool on = false;
    bool busy = false;
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map = MapOf<CBusySwitchView>(CView::GetMessageMap())
                                          .Command(ID_SWITCH, &CBusySwitchView::OnSwitch)
                                          .UpdateUI(ID_SWITCH, &CBusySwitchView::OnUpdateSwitch);
        return &map;
    }
    void OnSwitch() { on = !on; }
    void OnUpdateSwitch(CCmdUI& ui) {
        // Returns before SetCheck, so during a busy pass the handler says nothing about the mark.
        // The normal path sets both mark and enabled state, which undoes the graying once the job
        // is over.
        if (busy) {
            ui.Enable(false);
            return;
        }
        ui.SetCheck(on ? 1 : 0);
        ui.Enable(true);
    }
};

class CPlainTestFrame : public CFrameWnd {
public:
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map =
            MapOf<CPlainTestFrame>(CFrameWnd::GetMessageMap()).Command(ID_FRAME_ONLY, &CPlainTestFrame::OnFrameOnly);
        return &map;
    }
    void OnFrameOnly() { g_log.push_back("frame"); }
};

} // namespace

TEST(Frame, CommandsRouteViewThenDocumentThenFrameAndUpdateHandlersSetItems) {
    g_log.clear();
    CTestDoc doc;
    CTestView view;
    view.SetDocument(&doc);
    CPlainTestFrame frame;
    frame.Create(u"フレーム");
    frame.SetActiveView(&view);
    CMenu bar, file, game;
    file.AppendMenu(ID_FILE_OPEN, u"開く(&O)...");
    game.AppendMenu(ID_GAME_NEW, u"新規対局(&N)");
    game.AppendMenu(ID_VIEW_GRID, u"グリッド(&G)");
    game.AppendMenu(ID_FRAME_ONLY, u"フレーム");
    game.AppendMenu(ID_NOBODY, u"未実装");
    bar.AppendPopup(&file, u"ファイル(&F)");
    bar.AppendPopup(&game, u"対局(&G)");
    frame.SetMenuBar(&bar);
    frame.AddToolButton(ID_GAME_NEW, u"新規");
    frame.AddAccelerator(ID_FILE_OPEN, u"Ctrl+O");

    frame.UpdateCommandUI();
    EXPECT_TRUE(frame.IsCommandEnabled(ID_GAME_NEW));
    EXPECT_TRUE(frame.IsCommandChecked(ID_VIEW_GRID));
    EXPECT_TRUE(frame.IsCommandEnabled(ID_FRAME_ONLY));
    EXPECT_FALSE(frame.IsCommandEnabled(ID_NOBODY)) << "a command nobody handles is disabled";

    frame.Trigger(ID_FILE_OPEN);
    view.viewHandlesOpen = false;
    frame.Trigger(ID_FILE_OPEN);
    frame.Trigger(ID_FRAME_ONLY);
    // The first open stops at the view, the second reaches the document because the view now steps
    // aside, and the last id is known only to the frame.
    EXPECT_EQ(g_log, (std::vector<std::string>{"view open", "doc open", "frame"}));

    // Tool buttons follow the update handlers on the idle pass.
    FakeClock clock;
    // The clock is a local object, so it has to be uninstalled before the test returns.
    SetClock(&clock);
    doc.canNew = false;
    // Turns grid from true to false. No explicit update follows, so the changed states below must
    // come from idle processing.
    frame.Trigger(ID_VIEW_GRID);
    clock.Advance(250);
    ProcessUntilIdle();
    EXPECT_FALSE(frame.IsCommandEnabled(ID_GAME_NEW));
    EXPECT_FALSE(frame.IsCommandChecked(ID_VIEW_GRID));
    frame.Trigger(ID_GAME_NEW);
    // The log still holds the three earlier entries; a run of OnNew would have made it four.
    EXPECT_EQ(g_log.size(), 3u) << "a disabled command does not run";
    SetClock(nullptr);
}

// The toolkit turns a checkable item over as it is chosen; the mark stays the
// update handler's while the command's dialog is open and once it has ended.
TEST(Frame, AChosenItemKeepsTheMarkOfItsStateWhileItsDialogIsOpenAndAfter) {
    test::ClearModalScript();
    struct Case {
        const char* name;
        bool on;
        intptr_t answer;
    };
    const Case cases[] = {
        {"checked, cancelled", true, IDCANCEL},
        {"checked, turned off", true, IDOK},
        {"unchecked, cancelled", false, IDCANCEL},
        {"unchecked, turned on", false, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDocument doc;
        CSwitchView view;
        view.SetDocument(&doc);
        view.on = c.on;
        CPlainTestFrame frame;
        frame.Create(u"フレーム");
        frame.SetActiveView(&view);
        CMenu bar, options;
        options.AppendMenu(ID_SWITCH, u"切り替え(&S)");
        bar.AppendPopup(&options, u"設定(&O)");
        frame.SetMenuBar(&bar);
        frame.AddToolButton(ID_SWITCH, u"切り替え");
        frame.UpdateCommandUI();
        // Stops the whole test, since the later checks mean nothing if the starting mark is wrong.
        ASSERT_EQ(frame.IsCommandChecked(ID_SWITCH), c.on);

        // Starts as the opposite of the expected value, so the check fails if the dialog handler
        // never runs.
        bool shownInDialog = !c.on;
        // Queued before Trigger, because Trigger does not return until the dialog ends. Capturing
        // locals by reference works as the handler runs inside that call.
        test::PushModal([&](CWnd& w) {
            shownInDialog = frame.IsCommandChecked(ID_SWITCH);
            static_cast<CDialog&>(w).EndDialog(c.answer);
        });
        frame.Trigger(ID_SWITCH);
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
        // Starting from true, IDCANCEL leaves true and IDOK gives false; starting from false, IDOK
        // gives true.
        const bool after = c.answer == IDOK ? !c.on : c.on;
        EXPECT_EQ(view.on, after);
        EXPECT_EQ(shownInDialog, c.on) << "while the dialog is open";
        // Read before the next explicit UpdateCommandUI, so the mark must already be right when
        // Trigger returns.
        EXPECT_EQ(frame.IsCommandChecked(ID_SWITCH), after) << "at once";
        frame.UpdateCommandUI();
        EXPECT_EQ(frame.IsCommandChecked(ID_SWITCH), after) << "after the next update";
        frame.DestroyWindow();
    }
}

// An update handler that sets no mark leaves the item's mark as it was, on the
// menu item and the tool button alike; the next handler that sets one decides.
TEST(Frame, AnUpdateHandlerThatSetsNoMarkLeavesTheMarkAsItWas) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "checked" : "unchecked");
        CDocument doc;
        CBusySwitchView view;
        view.SetDocument(&doc);
        view.on = on;
        CPlainTestFrame frame;
        frame.Create(u"フレーム");
        frame.SetActiveView(&view);
        CMenu bar, options;
        options.AppendMenu(ID_SWITCH, u"切り替え(&S)");
        bar.AppendPopup(&options, u"設定(&O)");
        frame.SetMenuBar(&bar);
        frame.AddToolButton(ID_SWITCH, u"切り替え");
        frame.UpdateCommandUI();
        ASSERT_EQ(frame.IsCommandChecked(ID_SWITCH), on);

        view.busy = true;
        frame.UpdateCommandUI();
        // A second busy pass shows that the mark survives repeated updates, not just the first.
        frame.UpdateCommandUI();
        EXPECT_FALSE(frame.IsCommandEnabled(ID_SWITCH));
        EXPECT_EQ(frame.IsCommandChecked(ID_SWITCH), on) << "grayed, with its mark as it was";

        view.busy = false;
        // Flipped so that a mark set afresh can be told from one merely left over.
        view.on = !on;
        frame.UpdateCommandUI();
        EXPECT_TRUE(frame.IsCommandEnabled(ID_SWITCH));
        EXPECT_EQ(frame.IsCommandChecked(ID_SWITCH), !on) << "the handler's mark again";
        frame.DestroyWindow();
    }
}

TEST(Menu, PopupSendsTheChosenCommandAndRefusesDisabledItems) {
    test::ClearModalScript();
    g_log.clear();
    CTestDoc doc;
    CTestView view;
    view.SetDocument(&doc);
    CMenu menu;
    menu.AppendMenu(ID_FILE_OPEN, u"開く(&O)");
    menu.AppendMenu(ID_GAME_NEW, u"新規対局(&N)");
    doc.canNew = false;
    // The view's map has no entry for ID_GAME_NEW, so its disabled state has to come from the
    // document behind the view.
    menu.UpdateFrom(&view);
    EXPECT_FALSE(menu.Find(ID_GAME_NEW)->enabled);
    test::PushModal([](CWnd& w) { static_cast<CMenu&>(w).Choose(ID_GAME_NEW); });
    // Choosing a disabled item yields 0 and sends nothing; an accepted choice returns the command
    // id. The single log entry checked below confirms both.
    EXPECT_EQ(menu.TrackPopupMenu(0, 0, &view), 0);
    test::PushModal([](CWnd& w) { static_cast<CMenu&>(w).Choose(ID_FILE_OPEN); });
    EXPECT_EQ(menu.TrackPopupMenu(0, 0, &view), ID_FILE_OPEN);
    EXPECT_EQ(g_log, std::vector<std::string>{"view open"});
    menu.ModifyMenu(ID_FILE_OPEN, u"使用許可");
    EXPECT_EQ(menu.Find(ID_FILE_OPEN)->text, u"使用許可");
}
