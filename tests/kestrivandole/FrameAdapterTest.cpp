// The program's question boxes as the user meets them: their icons, the button
// Enter presses, their captions, and what Esc or the close box answers.
#include <gtest/gtest.h>

#include <QDialog>

#include <string>
#include <string_view>

#include "Kestrivandole/KestrivandoleApp.h"
#include "game/commands/CommandIds.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalScript.h"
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
    ui::test::PushModalResult(ui::IDNO);
    app->Frame().Trigger(ID_SETTINGS_PLAYERS);
    const ui::test::ShownMessage* m = Last();
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->text.find(u"デフォルトプレイヤーを作成しますか"), std::u16string::npos);
    EXPECT_EQ(m->caption, u"プレイヤー");
    EXPECT_EQ(m->icon, ui::MsgIcon::Question);
    EXPECT_EQ(m->type, ui::MB_YESNO);
}

} // namespace
