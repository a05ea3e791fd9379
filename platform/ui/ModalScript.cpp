/*
 * Runs modal dialogs for a user or a test script. RunModalLoop takes the oldest queued handler,
 * even with the scripted flag off; with none left, the flag chooses between counting the modal and
 * running a plain loop.
 */
#include "platform/ui/ModalScript.h"

#include "platform/ui/Clipboard.h"

#include <QDialog>
#include <QTimer>

#include <deque>

namespace ui::test {

namespace {
std::deque<ModalHandler> g_handlers;
bool g_scripted = false;
int g_unscripted = 0;
} // namespace

void PushModal(ModalHandler handler) { g_handlers.push_back(std::move(handler)); }
void SetScriptedModals(bool on) { g_scripted = on; }
bool ScriptedModals() { return g_scripted; }
int UnscriptedModalCount() { return g_unscripted; }
size_t PendingModalHandlers() { return g_handlers.size(); }
// The scripted flag keeps its value across a clear.
void ClearModalScript() {
    g_handlers.clear();
    g_unscripted = 0;
    ShownMessages().clear();
}

ModalHandler PopModal() {
    if (g_handlers.empty()) return {};
    ModalHandler h = std::move(g_handlers.front());
    g_handlers.pop_front();
    return h;
}

void CountUnscripted() { ++g_unscripted; }

void RunModalLoop(CWnd& wnd, QDialog* dialog, const bool& ended, const std::function<void()>& cancel,
                  const std::function<void()>& unscripted) {
    const CArrowWhileAsking arrow;
    if (ModalHandler handler = PopModal()) {
        // The timer fires only once exec is handling events, so the handler finds the loop
        // running. ended is held by reference, so the check after the handler sees what it
        // changed.
        QTimer::singleShot(0, dialog, [&wnd, &ended, cancel, handler] {
            handler(wnd);
            if (!ended) cancel();
        });
        dialog->exec();
    } else if (ScriptedModals()) {
        CountUnscripted();
        unscripted();
    } else {
        dialog->exec();
    }
}

std::vector<ShownMessage>& ShownMessages() {
    static std::vector<ShownMessage> shown;
    return shown;
}

void RecordShownMessage(ShownMessage message) {
    if (g_scripted) ShownMessages().push_back(std::move(message));
}

} // namespace ui::test
