// The program's question boxes as the user meets them: their icons, the button
// Enter presses, their captions, and what Esc or the close box answers.
#include <gtest/gtest.h>

#include <QDialog>
#include <QEvent>
#include <QLabel>

#include <string>
#include <string_view>
#include <vector>

#include "Kestrivandole/KestrivandoleApp.h"
#include "game/commands/CommandIds.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/QtText.h"
#include "platform/ui/StatusBar.h"
#include "tests/kestrivandole/AppFixture.h"

namespace {

using namespace kestrivandole;

// The program on a home folder of its own, its answers scripted.
class FrameAdapterTest : public testing::Test {
protected:
    void SetUp() override {
        BeginScriptedTest(clock);
        app = std::make_unique<KestrivandoleApp>();
        ASSERT_TRUE(StartedForTest(*app, clock));
        ui::test::ShownMessages().clear();
    }
    void TearDown() override { CloseAfterScriptedTest(app); }

    // The next box is left by Esc (the close box rejects the same way).
    static void PushEsc() {
        ui::test::PushModal([](ui::CWnd& w) { static_cast<QDialog*>(w.Widget())->reject(); });
    }
    static const ui::test::ShownMessage* Last() {
        const auto& shown = ui::test::ShownMessages();
        return shown.empty() ? nullptr : &shown.back();
    }

    TempHome home{"frameadapter"};
    ui::FakeClock clock;
    std::unique_ptr<KestrivandoleApp> app;
};

TEST_F(FrameAdapterTest, QuestionsShowTheirIconAndDefaultAndEscAnswersNo) {
    using gameplay::BoxIcon;
    const struct {
        const char* name;
        gameplay::BoxStyle style;
        ui::MsgIcon icon;
        unsigned type;
    } rows[] = {
        {"question", {BoxIcon::Question, false}, ui::MsgIcon::Question, ui::MB_YESNO},
        {"end of the game", {BoxIcon::Information, true}, ui::MsgIcon::Information, ui::MB_YESNO | ui::MB_DEFBUTTON2},
        {"discard guard", gameplay::kWarningDefaultNo, ui::MsgIcon::Warning, ui::MB_YESNO | ui::MB_DEFBUTTON2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        PushEsc();
        EXPECT_EQ(app->View().Frame().AskYesNo(u"対局終了", u"次の対局を行いますか？", r.style),
                  gameplay::BoxAnswer::No);
        const ui::test::ShownMessage* m = Last();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->icon, r.icon);
        EXPECT_EQ(m->type, r.type);
        EXPECT_EQ(m->caption, u"対局終了");
        EXPECT_EQ(ui::test::ShownMessages().size(), 1u) << "asked once";
        ui::test::ShownMessages().clear();
    }
}

TEST_F(FrameAdapterTest, AQuestionClosedByANewerBoxIsNoAnswer) {
    ui::test::PushModal([](ui::CWnd&) {
        ui::test::PushModal([](ui::CWnd& w) {
            ui::ProcessUntilIdle(); // the question receives its close here
            static_cast<ui::CDialog&>(w).ClickButton(ui::IDC_MSGBOX_OK);
        });
        ui::CMyMessageBox newer;
        newer.Show(u"", nullptr, ui::MsgIcon::Information, u"通知", ui::MB_OK);
    });
    EXPECT_EQ(app->View().Frame().AskYesNo(u"", u"次の対局を行いますか？", {}), gameplay::BoxAnswer::AskAgain);
}

TEST_F(FrameAdapterTest, AProtectedDesignIsKeptUnlessTheWarningIsAnsweredYes) {
    app->Document().design.editable = 0;
    PushEsc();
    app->Frame().Trigger(ID_SETTINGS_DESIGN);
    const ui::test::ShownMessage* m = Last();
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->text.find(u"編集が禁止されている"), std::u16string::npos);
    EXPECT_EQ(m->icon, ui::MsgIcon::Warning);
    EXPECT_EQ(m->type, ui::MB_YESNO | ui::MB_DEFBUTTON2) << "Enter keeps the design";
    EXPECT_EQ(m->caption, u"デザイン");
    EXPECT_EQ(app->Document().design.editable, 0) << "Esc kept the protected design";
    EXPECT_EQ(ui::test::UnscriptedModalCount(), 0) << "the design sheet did not open";
}

TEST_F(FrameAdapterTest, TheDefaultPlayerQuestionIsCaptionedWithTheCommandsName) {
    RemoveShippedPlayers(*app); // the question is for a user without computer players
    ui::test::PushModalResult(ui::IDNO);
    app->Frame().Trigger(ID_SETTINGS_PLAYERS);
    const ui::test::ShownMessage* m = Last();
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->text.find(u"デフォルトプレイヤーを作成しますか"), std::u16string::npos);
    EXPECT_EQ(m->caption, u"プレイヤー");
    EXPECT_EQ(m->icon, ui::MsgIcon::Question);
    EXPECT_EQ(m->type, ui::MB_YESNO);
}

// The texts a status pane showed, in the order it was painted.
class PanePaints final : public QObject {
public:
    explicit PanePaints(QLabel* pane) : pane_(pane) { pane->installEventFilter(this); }
    ~PanePaints() override { pane_->removeEventFilter(this); }
    std::vector<std::u16string> shown;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) shown.push_back(ui::FromQ(pane_->text()));
        return false;
    }

private:
    QLabel* pane_;
};

// Status texts in bursts: each is the frame's text at once, the pane is painted
// at most once in 100 ms, and the last text of a burst is the one left painted.
TEST_F(FrameAdapterTest, StatusTextsPaintThePaneAtMostOnceIn100Ms) {
    ui::CStatusBar& bar = app->Frame().StatusBar();
    QLabel* pane = bar.PaneWidget(0);
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->isVisible());
    clock.Advance(1000);
    ui::ProcessUntilIdle();
    PanePaints paints(pane);
    const struct {
        const char* name;
        uint64_t advance;     // ms since the row before
        const char16_t* text; // null: only time passes
        std::vector<std::u16string> painted;
    } rows[] = {
        {"the first text paints at once", 0, u"一", {u"一"}},
        {"50 ms later the text waits", 50, u"二", {u"一"}},
        {"a third in the same burst waits too", 20, u"三", {u"一"}},
        {"the timer has not run out", 79, nullptr, {u"一"}},
        {"100 ms after the second the last text is painted", 1, nullptr, {u"一", u"三"}},
        {"50 ms after that paint the text waits", 50, u"四", {u"一", u"三"}},
        {"and is painted 100 ms later", 100, nullptr, {u"一", u"三", u"四"}},
        {"more than 100 ms after a paint a text paints at once", 101, u"五", {u"一", u"三", u"四", u"五"}},
        {"nothing left to paint", 500, nullptr, {u"一", u"三", u"四", u"五"}},
        {"a text after a quiet time paints at once", 0, u"六", {u"一", u"三", u"四", u"五", u"六"}},
        {"50 ms later a text waits for the timer", 50, u"七", {u"一", u"三", u"四", u"五", u"六"}},
        {"110 ms after the last paint a text paints at once, the timer armed or not",
         60,
         u"八",
         {u"一", u"三", u"四", u"五", u"六", u"八"}},
        {"the timer then paints the last text again", 40, nullptr, {u"一", u"三", u"四", u"五", u"六", u"八", u"八"}},
    };
    std::u16string last;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        clock.Advance(r.advance);
        if (r.text) {
            last = r.text;
            app->View().Frame().SetStatusText(r.text);
        }
        ui::ProcessUntilIdle();
        EXPECT_EQ(app->View().Frame().StatusText(), last);
        EXPECT_EQ(bar.GetPaneText(0), last);
        EXPECT_EQ(paints.shown, r.painted);
    }
}

// While a text waits for the timer the pane goes on showing the one before: a
// paint the window system asks for then (an expose, a relayout) is never blank.
TEST_F(FrameAdapterTest, AHeldStatusTextLeavesThePanePaintingItsShownText) {
    ui::CStatusBar& bar = app->Frame().StatusBar();
    QLabel* pane = bar.PaneWidget(0);
    ASSERT_NE(pane, nullptr);
    clock.Advance(1000);
    ui::ProcessUntilIdle();
    PanePaints paints(pane);
    app->View().Frame().SetStatusText(u"一");
    ui::ProcessUntilIdle();
    clock.Advance(30);
    app->View().Frame().SetStatusText(u"二");
    ui::ProcessUntilIdle();
    EXPECT_EQ(bar.GetPaneText(0), u"二");
    pane->repaint();
    EXPECT_EQ(paints.shown, (std::vector<std::u16string>{u"一", u"一"}));
    clock.Advance(100);
    ui::ProcessUntilIdle();
    EXPECT_EQ(paints.shown, (std::vector<std::u16string>{u"一", u"一", u"二"}));
    EXPECT_EQ(pane->text(), QString::fromUtf8("二"));
}

} // namespace
