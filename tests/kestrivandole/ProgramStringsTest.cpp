// The program's own string table, registered by the program at start: the texts
// the worker list and its properties, the password prompts and the message boxes
// ask for are all there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Kestrivandole/KestrivandoleApp.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/StringTable.h"
#include "shared/distsearch/ui/DlgWorker.h"
#include "tests/kestrivandole/AppFixture.h"

namespace {

constexpr int kWorkerSettingsCommand = 33457;

class ProgramStrings : public ::testing::Test {
protected:
    void SetUp() override {
        BeginScriptedTest(clock_);
        ui::test::TakeMissingStringIds();
        ASSERT_TRUE(app_.Start(TestAppSettings()));
    }
    void TearDown() override { CloseAfterScriptedTest(app_); }
    // The text a dialog shows in a control (a label's, a button's).
    static std::u16string Shown(ui::CDialog& d, int id) { return d.GetDlgItemText(id); }

    TempHome home_{"strings"};
    ui::FakeClock clock_;
    KestrivandoleApp app_;
};

TEST_F(ProgramStrings, EveryTextTheDialogsAskForIsRegisteredByTheProgram) {
    using ui::CDialog;
    bool properties = false;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& d = static_cast<CDlgWorker&>(w);
        // The properties of the first worker: a row per item, each named from the table.
        d.SelectRow(0);
        ui::test::PushModal([&](ui::CWnd& p) {
            properties = true;
            static_cast<CDialog&>(p).EndDialog(ui::IDOK);
        });
        ui::SendCommand(&d, CDlgWorker::ID_PROPERTIES);
        d.ClickButton(ui::IDCANCEL);
    });
    app_.Frame().UpdateCommandUI();
    app_.Frame().Trigger(kWorkerSettingsCommand);
    EXPECT_TRUE(properties);
    EXPECT_EQ(ui::test::PendingModalHandlers(), 0u);

    // The password prompts: their titles, prompts and labels, and the mismatch.
    std::vector<std::u16string> prompts;
    auto answer = [&](std::u16string text) {
        ui::test::PushModal([&prompts, text](ui::CWnd& w) {
            auto& d = static_cast<CDialog&>(w);
            prompts.push_back(d.GetWindowText() + u"|" + Shown(d, ui::CInputDialog::kPromptId) + u"|" +
                              Shown(d, ui::CInputDialog::kLabelId));
            d.SetDlgItemText(ui::CInputDialog::kEditId, text);
            d.ClickButton(ui::IDOK);
        });
    };
    std::u16string out;
    answer(u"a");
    EXPECT_TRUE(ui::AskEditPassword(0, out, &app_.Frame()));
    ui::SetPasswordProtection(true);
    answer(u"a");
    answer(u"b");
    ui::test::PushModalResult(ui::IDOK); // the passwords differ
    answer(u"");
    EXPECT_TRUE(ui::AskEditPassword(1, out, &app_.Frame()));
    ui::SetPasswordProtection(false);
    EXPECT_EQ(prompts, (std::vector<std::u16string>{
                           u"パスワード入力|パスワードを入力して下さい|入力(&P)",
                           u"パスワード設定|読み込み用パスワードを設定して下さい。(空白で設定なし)|設定(&P)",
                           u"パスワード設定|確認のためにもう一度パスワードを入力して下さい。|設定(&P)",
                           u"パスワード設定|読み込み用パスワードを設定して下さい。(空白で設定なし)|設定(&P)",
                       }));
    const auto& shown = ui::test::ShownMessages();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().text, u"パスワードが違います。設定をやり直して下さい。");
    EXPECT_EQ(shown.back().caption, u"Kestrivandole");

    // The message boxes' buttons, in each of their kinds.
    std::vector<std::u16string> buttons;
    for (unsigned type : {ui::MB_OK, ui::MB_OKCANCEL, ui::MB_YESNO}) {
        ui::test::PushModal([&buttons](ui::CWnd& w) {
            auto& box = static_cast<ui::CMyMessageBox&>(w);
            buttons.push_back(Shown(box, ui::IDC_MSGBOX_OK) + u"/" + Shown(box, ui::IDC_MSGBOX_CANCEL));
            box.ClickButton(ui::IDC_MSGBOX_OK);
        });
        ui::CMyMessageBox box;
        box.Show(u"", &app_.Frame(), ui::MsgIcon::Information, u"確認", type);
    }
    EXPECT_EQ(buttons, (std::vector<std::u16string>{u"Ok/キャンセル", u"Ok/キャンセル", u"はい(&Y)/いいえ(&N)"}));

    EXPECT_EQ(ui::test::TakeMissingStringIds(), std::vector<unsigned>{}) << "ids the program's table lacks";
}

} // namespace
