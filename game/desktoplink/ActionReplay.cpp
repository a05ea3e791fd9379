#include "game/desktoplink/ActionReplay.h"

#include <chrono>
#include <thread>

namespace desktoplink {

namespace {

bool Aborted(const ReplayOptions& o) { return o.abortFlag && o.abortFlag->load() != 0; }

void Pause(const ReplayOptions& o) { std::this_thread::sleep_for(std::chrono::milliseconds(o.tryMs)); }

// The window in front when it belongs to the target program (the target itself or
// a popup it owns), else 0.
desktop::WindowId TargetFront(desktop::Desktop& desk, desktop::WindowId target) {
    const desktop::WindowId front = desk.ActiveWindow();
    if (!front) return 0;
    return front == target || desk.TransientFor(front) == target ? front : 0;
}

bool Matches(desktop::Desktop& desk, desktop::WindowId front, const AutoAppAction& a) {
    if (a.matchFlags == 0) return true;
    if ((a.matchFlags & MATCH_CAPTION) && desk.Title(front).substr(0, 128) == a.windowTitle) return true;
    desktop::ScreenRect r;
    if ((a.matchFlags & MATCH_SIZE) && desk.WindowRect(front, r) &&
        r.Width() == a.windowRect.right - a.windowRect.left && r.Height() == a.windowRect.bottom - a.windowRect.top)
        return true;
    if (a.matchFlags & MATCH_OWNER_CAPTION) {
        const desktop::WindowId owner = desk.TransientFor(front);
        if (desk.Title(owner ? owner : front).substr(0, 128) == a.ownerTitle) return true;
    }
    return false;
}

} // namespace

uint32_t KeysymOfVirtualKey(int32_t vk) {
    vk &= 0xFFFF;
    if (vk >= 'A' && vk <= 'Z') return static_cast<uint32_t>(vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9') return static_cast<uint32_t>(vk);
    if (vk >= 0x70 && vk <= 0x7B) return 0xFFBE + static_cast<uint32_t>(vk - 0x70); // F1..F12
    switch (vk) {
    case 0x08: return 0xFF08; // back space
    case 0x09: return 0xFF09; // tab
    case 0x0D: return 0xFF0D; // return
    case 0x10: return 0xFFE1; // shift
    case 0x11: return 0xFFE3; // control
    case 0x12: return 0xFFE9; // alt
    case 0x1B: return 0xFF1B; // escape
    case 0x20: return 0x0020; // space
    case 0x21: return 0xFF55; // page up
    case 0x22: return 0xFF56; // page down
    case 0x23: return 0xFF57; // end
    case 0x24: return 0xFF50; // home
    case 0x2D: return 0xFF63; // insert
    case 0x25: return 0xFF51; // left
    case 0x26: return 0xFF52; // up
    case 0x27: return 0xFF53; // right
    case 0x28: return 0xFF54; // down
    case 0x2E: return 0xFFFF; // delete
    default: return 0;
    }
}

int32_t VirtualKeyOfKeysym(uint32_t keysym) {
    if (keysym >= 'a' && keysym <= 'z') return static_cast<int32_t>(keysym - 'a' + 'A');
    if (keysym >= 'A' && keysym <= 'Z') return static_cast<int32_t>(keysym);
    for (int32_t vk = 1; vk < 0x100; ++vk)
        if (KeysymOfVirtualKey(vk) == keysym) return vk;
    return 0;
}

int PlayActions(desktop::Desktop& desk, desktop::WindowId target, const std::vector<AutoAppAction>& actions,
                const ReplayOptions& options) {
    int savedX = 0, savedY = 0;
    const bool saved = desk.CursorPosition(savedX, savedY);
    auto restore = [&] {
        if (saved) desk.MoveCursor(savedX, savedY);
    };
    for (const AutoAppAction& a : actions) {
        if (Aborted(options)) return 0;
        for (int32_t waits = a.delay / 100; waits > 0; --waits) {
            if (Aborted(options)) return 0;
            Pause(options);
        }
        if (a.kind == ACTION_END) {
            restore();
            return 0;
        }
        if (a.kind != ACTION_MOUSE && a.kind != ACTION_KEY) continue;
        desktop::WindowId front = 0;
        for (int attempt = 0;; ++attempt) {
            front = TargetFront(desk, target);
            if (front && Matches(desk, front, a)) break;
            if (attempt + 1 >= options.tries) return -1;
            Pause(options);
        }
        if (a.kind == ACTION_MOUSE) {
            desktop::ScreenRect r;
            if (!desk.WindowRect(front, r)) return -1;
            // The click goes only where it lands in that window: inside it, and with
            // no other window over the point.
            const int x = r.left + a.x, y = r.top + a.y;
            if (!r.Contains(x, y) || desk.WindowAt(x, y) != front) return -1;
            desk.MoveCursor(x, y);
            switch (a.message) {
            case 513: desk.Button(desktop::MouseButton::Left, true); break;
            case 514: desk.Button(desktop::MouseButton::Left, false); break;
            case 516: desk.Button(desktop::MouseButton::Right, true); break;
            case 517: desk.Button(desktop::MouseButton::Right, false); break;
            default: break;
            }
        } else {
            const uint32_t keysym = KeysymOfVirtualKey(a.x);
            if (keysym) desk.Key(keysym, !(a.message == 257 || a.message == 261));
        }
    }
    restore();
    return 0;
}

} // namespace desktoplink
