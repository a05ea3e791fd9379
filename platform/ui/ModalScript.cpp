#include "platform/ui/ModalScript.h"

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
void ClearModalScript() {
    g_handlers.clear();
    g_unscripted = 0;
    ShownMessages().clear();
}

ModalHandler PopModal() {
    if (g_handlers.empty())
        return {};
    ModalHandler h = std::move(g_handlers.front());
    g_handlers.pop_front();
    return h;
}

void CountUnscripted() { ++g_unscripted; }

std::vector<ShownMessage>& ShownMessages() {
    static std::vector<ShownMessage> shown;
    return shown;
}

} // namespace ui::test
