// The link window's panel on its own: the line of the side and the score, the
// keyboard's way through the buttons, and the panel built again when the screen's
// scale changes.
#include "game/desktoplink/ui/WndSync.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "UiTestSession.h"

// The X headers name the key events too.
#undef KeyPress
#undef KeyRelease
#undef FocusIn

using namespace desktoplink;

namespace {

std::u16string ProfilePath() {
    const std::string path = "/tmp/ks-wndsync-panel-" + std::to_string(::getpid()) + ".dat";
    return std::u16string(path.begin(), path.end());
}

TEST(WndSyncPanel, TheSideLineNamesTheSideTheOtherProgramDoesNotPlay) {
    struct Case {
        int mode;
        int appSide; // the other program's colour
        const char16_t* want;
    } cases[] = {
        // Engine play: this program's side.
        {gameplay::LINK_ENGINE, COLOR_BLACK, u"手番:後手 0勝0敗0分"},
        {gameplay::LINK_ENGINE, COLOR_WHITE, u"手番:先手 0勝0敗0分"},
        // Assist play: the user's side.
        {gameplay::LINK_ASSIST, COLOR_WHITE, u"あなた:先手 0勝0敗0分 中止0"},
        {gameplay::LINK_ASSIST, COLOR_BLACK, u"あなた:後手 0勝0敗0分 中止0"},
    };
    for (const Case& c : cases) {
        CWndSync panel(c.mode, ProfilePath());
        panel.Setup().appSide = c.appSide;
        EXPECT_EQ(panel.ScoreLine(), c.want) << "mode " << c.mode << " other program " << c.appSide;
    }
}

class WndSyncPanelOnScreen : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (!uitest::g_server) GTEST_SKIP() << "no X server for the windows";
        desk_ = desktop::Desktop::Open(uitest::g_server->Display());
        ASSERT_TRUE(desk_);
        panel_ = std::make_unique<CWndSync>(GetParam(), ProfilePath());
        panel_->Setup().display = uitest::g_server->Display();
        ASSERT_TRUE(panel_->Create(nullptr, ui::Rect{0, 0, 1024, 768}, COLOR_WHITE, u"Engine",
                                   [](int, int, const gameplay::LinkResultInfo*) {}));
        Settle();
    }
    void TearDown() override {
        panel_.reset();
        const std::u16string path = ProfilePath();
        std::remove(std::string(path.begin(), path.end()).c_str());
    }
    void Settle() {
        uitest::Settle(*desk_, [] { return true; });
    }
    // A key as the user presses it on the focused button of the panel.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = panel_->Widget()->focusWidget();
        ASSERT_NE(target, nullptr);
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(target, &up);
        Settle();
    }

    std::unique_ptr<desktop::Desktop> desk_;
    std::unique_ptr<CWndSync> panel_;
};

TEST_P(WndSyncPanelOnScreen, TabAndTheArrowsWalkThroughTheButtonsInTheirOrder) {
    const bool assist = GetParam() == gameplay::LINK_ASSIST;
    // The keyboard focus starts on the primary button; the walk starts from the
    // first index, so the first key goes to the second one (in assist play "評価",
    // not past the buttons after the primary one).
    EXPECT_EQ(panel_->Widget()->focusWidget(), panel_->Button(2).Widget());
    EXPECT_EQ(panel_->FocusIndex(), 0);
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int engineIndex, assistIndex; // the focus after the key
    } steps[] = {
        {Qt::Key_Tab, Qt::NoModifier, 1, 1},        {Qt::Key_Tab, Qt::NoModifier, 2, 2},
        {Qt::Key_Backtab, Qt::ShiftModifier, 1, 1}, {Qt::Key_Left, Qt::NoModifier, 0, 0},
        {Qt::Key_Up, Qt::NoModifier, 2, 9}, // around backwards: the close button
        {Qt::Key_Right, Qt::NoModifier, 0, 0},      // around forwards
        {Qt::Key_Down, Qt::NoModifier, 1, 1},       {Qt::Key_Up, Qt::NoModifier, 0, 0},
        {Qt::Key_Left, Qt::NoModifier, 2, 9},
    };
    for (const Step& s : steps) {
        Press(s.key, s.modifiers);
        const int want = assist ? s.assistIndex : s.engineIndex;
        EXPECT_EQ(panel_->FocusIndex(), want) << "key " << s.key;
        EXPECT_EQ(panel_->Widget()->focusWidget(), panel_->FocusButton(want).Widget()) << "key " << s.key;
    }
    // The close button's index names the close button.
    EXPECT_EQ(&panel_->FocusButton(panel_->FocusIndex()), &panel_->Button(0));
}

TEST_P(WndSyncPanelOnScreen, TheFocusGivenToThePanelGoesOnToItsFocusedButton) {
    Press(Qt::Key_Tab);
    QWidget* focused = panel_->FocusButton(panel_->FocusIndex()).Widget();
    ASSERT_NE(focused, panel_->Button(2).Widget());
    // The window system hands the focus back to the panel window itself (when a
    // dialog over it closes, say).
    QWidget* window = panel_->Widget();
    window->setFocus(Qt::ActiveWindowFocusReason);
    QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(window, &in);
    Settle();
    EXPECT_EQ(window->focusWidget(), focused);
}

TEST_P(WndSyncPanelOnScreen, AScaleChangeBuildsThePanelAgainWhereItStands) {
    const ui::Rect before = panel_->GetWindowRect();
    const std::u16string primary = panel_->Button(2).caption;
    ASSERT_FALSE(primary.empty());
    if (GetParam() == gameplay::LINK_ASSIST) panel_->Button(6).Click(); // "Book"
    Settle();
    panel_->OnDpiChanged(144);
    Settle();
    EXPECT_EQ(panel_->Scale(), 1.5);
    const ui::Rect after = panel_->GetWindowRect();
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.Width(), 874);
    EXPECT_EQ(after.Height(), 102);
    // The primary button at (415, 16) of the panel, 72 x 25 at 96 DPI.
    const ui::Rect button = panel_->Button(2).GetWindowRect();
    EXPECT_EQ(button.left - after.left, 622);
    EXPECT_EQ(button.top - after.top, 24);
    EXPECT_EQ(button.Width(), 108);
    EXPECT_EQ(button.Height(), 37);
    EXPECT_EQ(panel_->Button(2).caption, primary) << "the state's captions stay";
    EXPECT_TRUE(panel_->Button(2).hasCaption);
    if (GetParam() == gameplay::LINK_ASSIST) {
        EXPECT_EQ(panel_->AssistView(), 3);
        EXPECT_TRUE(panel_->Button(6).checked) << "the chosen kind still shows as chosen";
        EXPECT_FALSE(panel_->Button(4).checked);
    }
    // The same scale again changes nothing.
    panel_->OnDpiChanged(144);
    EXPECT_EQ(panel_->GetWindowRect().Width(), 874);
}

// Counts the painter's complaints about drawing into nothing.
class PainterComplaints {
public:
    PainterComplaints() {
        count_ = 0;
        previous_ = qInstallMessageHandler(&PainterComplaints::Handle);
    }
    ~PainterComplaints() { qInstallMessageHandler(previous_); }
    int Count() const { return count_; }

private:
    static void Handle(QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains(QStringLiteral("QPainter::begin"))) ++count_;
    }
    static inline int count_ = 0;
    QtMessageHandler previous_;
};

TEST_P(WndSyncPanelOnScreen, ThePointerOverTheButtonsDrawsOnlyButtonsThatExist) {
    PainterComplaints complaints;
    // The pointer over each button in turn, and away again: the button that had
    // the focus shows its resting face, whatever buttons the mode leaves out.
    for (int i : {2, 3, 0, 2}) {
        panel_->Button(i).SendMessage(ui::WM_MOUSEMOVE, 0, ui::MakeLParam(3, 3));
        Settle();
        panel_->Button(i).SendMessage(ui::WM_MOUSELEAVE, 0, 0);
        Settle();
    }
    EXPECT_EQ(complaints.Count(), 0);
}

TEST_P(WndSyncPanelOnScreen, AButtonKeepsTheMouseOnlyWhileItIsHeldDown) {
    CWndMyButton& b = panel_->Button(3);
    // Hovering shows the face and takes nothing: a click elsewhere right after it
    // goes where the user clicks.
    b.SendMessage(ui::WM_MOUSEMOVE, 0, ui::MakeLParam(5, 5));
    EXPECT_EQ(b.CurrentFace(), 1);
    EXPECT_EQ(ui::CCustomWnd::GetCapture(), nullptr);
    b.SendMessage(ui::WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(b.CurrentFace(), 0);
    // Held down, the release is the button's wherever it happens.
    b.SendMessage(ui::WM_MOUSEMOVE, 0, ui::MakeLParam(5, 5));
    b.SendMessage(ui::WM_LBUTTONDOWN, 0, ui::MakeLParam(5, 5));
    EXPECT_EQ(ui::CCustomWnd::GetCapture(), &b);
    b.SendMessage(ui::WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(ui::CCustomWnd::GetCapture(), &b) << "still held";
    b.SendMessage(ui::WM_LBUTTONUP, 0, ui::MakeLParam(5, 5));
    EXPECT_EQ(ui::CCustomWnd::GetCapture(), nullptr);
    // Dragged off while held: let go, nothing kept.
    b.SendMessage(ui::WM_LBUTTONDOWN, 0, ui::MakeLParam(5, 5));
    b.SendMessage(ui::WM_MOUSEMOVE, 0, ui::MakeLParam(-20, 5));
    EXPECT_EQ(ui::CCustomWnd::GetCapture(), nullptr);
    EXPECT_EQ(b.CurrentFace(), 0);
    Settle();
}

INSTANTIATE_TEST_SUITE_P(Modes, WndSyncPanelOnScreen, ::testing::Values(gameplay::LINK_ENGINE, gameplay::LINK_ASSIST),
                         [](const auto& p) { return p.param == gameplay::LINK_ENGINE ? "Engine" : "Assist"; });

} // namespace
