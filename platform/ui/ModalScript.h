#pragma once
// Scripted answers for modal dialogs and message boxes, for headless tests. Each
// modal dialog that opens takes the next handler; the handler runs inside the
// dialog's modal loop (so posted messages and timers keep flowing) and ends the
// dialog, for example by clicking a button. A handler that leaves the dialog open
// has it cancelled, so a test never hangs on a dialog.
#include <functional>
#include <string>
#include <vector>

class QDialog;

namespace ui {
class CWnd;
enum class MsgIcon;
} // namespace ui

namespace ui::test {

// The handler receives the dialog or property sheet that opened.
using ModalHandler = std::function<void(CWnd&)>;

void PushModal(ModalHandler handler);
// A handler that ends the dialog with result at once (message-box answers).
void PushModalResult(int result);
// While on, a modal dialog without a handler is cancelled at once and counted.
void SetScriptedModals(bool on);
bool ScriptedModals();
int UnscriptedModalCount();
size_t PendingModalHandlers();
void ClearModalScript();

// Internal: the next handler, or an empty function.
ModalHandler PopModal();
void CountUnscripted();
// Internal: runs dialog's modal loop for wnd, with the next handler inside it when
// there is one; cancel ends a window the handler left open. With scripted modals on
// and no handler, no loop runs: the modal is counted and unscripted is called.
void RunModalLoop(CWnd& wnd, QDialog* dialog, const bool& ended, const std::function<void()>& cancel,
                  const std::function<void()>& unscripted);

// Every message box shown while scripted modals are on, newest last (a normal run
// records nothing).
// type is the one asked for, with its MB_DEFBUTTON2.
struct ShownMessage {
    std::u16string caption;
    std::u16string text;
    unsigned type;
    int result;
    MsgIcon icon;
    const CWnd* owner = nullptr; // the window the box was shown over
};
std::vector<ShownMessage>& ShownMessages();
void RecordShownMessage(ShownMessage message);

} // namespace ui::test
