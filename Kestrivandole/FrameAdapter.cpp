/*
 * Carries the game driver's requests to the main frame and the view: status text, message boxes,
 * busy state and cursors. The last status text and the busy flag are also kept here, so other code
 * can read them back, and box results are turned into the driver's own answers.
 */
#include "Kestrivandole/FrameAdapter.h"

#include "Kestrivandole/KestrivandoleApp.h"
#include "game/document/ui/RecordIoDialogs.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/MessageBox.h"

namespace kestrivandole {

using gameplay::BoxAnswer;

void FrameAdapter::SetStatusText(std::u16string_view text) {
    status_ = std::u16string(text);
    frame_.ShowStatusText(text);
    // The hook is optional and is called after the text has been stored and shown.
    if (onStatus) onStatus(text);
}

BoxAnswer FrameAdapter::AskYesNo(std::u16string_view caption, std::u16string_view text, gameplay::BoxStyle style) {
    ui::MsgIcon icon = ui::MsgIcon::Question;
    if (style.icon == gameplay::BoxIcon::Information) icon = ui::MsgIcon::Information;
    if (style.icon == gameplay::BoxIcon::Warning) icon = ui::MsgIcon::Warning;
    ui::CWnd* owner = &frame_;
    // The board can own the box only once its window exists; until then the main frame does.
    if (style.overBoard && view_.Board().Created()) owner = &view_.Board();
    ui::CMyMessageBox box;
    // With defaultNo the second button, No, is preselected, so pressing Enter does not confirm.
    const int r = box.Show(caption, owner, icon, text, ui::MB_YESNO | (style.defaultNo ? ui::MB_DEFBUTTON2 : 0));
    if (r == ui::IDYES) return BoxAnswer::Yes;
    // Esc and the close box are the user's No; a box closed by a newer one
    // was not answered.
    if (r != ui::IDNO && box.closedByProgram) return BoxAnswer::AskAgain;
    return BoxAnswer::No;
}

void FrameAdapter::ShowWarning(std::u16string_view caption, std::u16string_view text) {
    ui::CMyMessageBox box;
    box.Show(caption, &frame_, ui::MsgIcon::Warning, text, ui::MB_OK);
}

void FrameAdapter::ShowInformation(std::u16string_view caption, std::u16string_view text) {
    ui::CMyMessageBox box;
    box.Show(caption, &frame_, ui::MsgIcon::Information, text, ui::MB_OK);
}

bool FrameAdapter::ConfirmInformation(std::u16string_view caption, std::u16string_view text) {
    ui::CMyMessageBox box;
    return box.Show(caption, &frame_, ui::MsgIcon::Information, text, ui::MB_OKCANCEL) == ui::IDOK;
}

int FrameAdapter::ChooseDataSlot(std::u16string_view caption, std::u16string_view first, std::u16string_view second) {
    CDlgFileMode dlg(std::u16string(caption), u"データの読み込み先を指定して下さい", u"指定(&S)",
                     {std::u16string(first), std::u16string(second)}, &frame_);
    // Cancelling gives -1, so callers must check for it before using the result as a choice.
    return dlg.DoModal() == ui::IDOK ? dlg.choice : -1;
}

bool FrameAdapter::AskEditPassword(std::u16string& password) { return ui::AskEditPassword(0, password, &frame_); }

void FrameAdapter::RestoreMainWindow() {
    if (QWidget* w = frame_.Widget(); w && w->isMinimized()) frame_.ShowUnminimised();
}

void FrameAdapter::SetBusy(bool on) {
    // The flag and the view change before the command refresh, so handlers asked during it already
    // see the new state.
    busy_ = on;
    view_.SetBusyMode(on);
    // The command table grays every command while busy and asks its handlers
    // again once the job has ended.
    frame_.UpdateCommandUI();
}

void FrameAdapter::SetCursorMode(bool busy, bool boardOnly) { view_.SetCursorMode(busy, boardOnly); }

// Wait cursors nest: every call adds one object, and EndWaitCursor destroys the newest, so each
// Begin needs its own End.
void FrameAdapter::BeginWaitCursor() { waitCursors_.push_back(std::make_unique<ui::CWaitCursor>()); }

void FrameAdapter::EndWaitCursor() {
    // An End without a matching Begin does nothing, since pop_back on an empty vector is
    // undefined.
    if (!waitCursors_.empty()) waitCursors_.pop_back();
}

} // namespace kestrivandole
