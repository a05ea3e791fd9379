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

namespace {

// Key codes of the recorded sequences and the X keysyms of the same keys (the
// punctuation keys as a US layout places them).
struct VirtualKeysym {
    int32_t vk;
    uint32_t keysym;
};
constexpr VirtualKeysym kVirtualKeysyms[] = {
    {0x08, 0xFF08}, // back space
    {0x09, 0xFF09}, // tab
    {0x0C, 0xFF0B}, // clear
    {0x0D, 0xFF0D}, // return
    {0x10, 0xFFE1}, // shift
    {0x11, 0xFFE3}, // control
    {0x12, 0xFFE9}, // alt
    {0x13, 0xFF13}, // pause
    {0x14, 0xFFE5}, // caps lock
    {0x1B, 0xFF1B}, // escape
    {0x20, 0x0020}, // space
    {0x21, 0xFF55}, // page up
    {0x22, 0xFF56}, // page down
    {0x23, 0xFF57}, // end
    {0x24, 0xFF50}, // home
    {0x25, 0xFF51}, // left
    {0x26, 0xFF52}, // up
    {0x27, 0xFF53}, // right
    {0x28, 0xFF54}, // down
    {0x2C, 0xFF61}, // print
    {0x2D, 0xFF63}, // insert
    {0x2E, 0xFFFF}, // delete
    {0x5B, 0xFFEB}, // left windows key (super)
    {0x5C, 0xFFEC}, // right windows key
    {0x5D, 0xFF67}, // menu
    {0x6A, 0xFFAA}, // keypad *
    {0x6B, 0xFFAB}, // keypad +
    {0x6C, 0xFFAC}, // keypad separator
    {0x6D, 0xFFAD}, // keypad -
    {0x6E, 0xFFAE}, // keypad .
    {0x6F, 0xFFAF}, // keypad /
    {0x90, 0xFF7F}, // num lock
    {0x91, 0xFF14}, // scroll lock
    {0xA1, 0xFFE2}, // right shift
    {0xA3, 0xFFE4}, // right control
    {0xA5, 0xFFEA}, // right alt
    {0xBA, 0x003B}, // ;
    {0xBB, 0x003D}, // =
    {0xBC, 0x002C}, // ,
    {0xBD, 0x002D}, // -
    {0xBE, 0x002E}, // .
    {0xBF, 0x002F}, // /
    {0xC0, 0x0060}, // `
    {0xDB, 0x005B}, // [
    {0xDC, 0x005C}, // backslash
    {0xDD, 0x005D}, // ]
    {0xDE, 0x0027}, // '
    {0x15, 0xFF27}, // かな (hiragana / katakana)
    {0x1C, 0xFF23}, // 変換
    {0x1D, 0xFF22}, // 無変換
};

// The keys where a Japanese layout has other characters than a US one.
constexpr VirtualKeysym kJapaneseKeysyms[] = {
    {0xBA, 0x003A}, // :
    {0xBB, 0x003B}, // ;
    {0xC0, 0x0040}, // @
    {0xDE, 0x005E}, // ^
    {0xE2, 0x005C}, // backslash (ろ)
};

// Other names of keys some layouts give them, recorded as the key.
constexpr VirtualKeysym kKeysymAliases[] = {
    {0xDC, 0x00A5}, // ¥
    {0x15, 0xFF25}, // ひらがな
    {0x15, 0xFF26}, // カタカナ
};

// The keypad keys as X names them without num lock (and its enter key): the same
// keys as the digits and the point of the keypad.
constexpr VirtualKeysym kKeypadKeysyms[] = {
    {0x60, 0xFF9E}, {0x61, 0xFF9C}, {0x62, 0xFF99}, {0x63, 0xFF9B}, {0x64, 0xFF96}, {0x65, 0xFF9D},
    {0x66, 0xFF98}, {0x67, 0xFF95}, {0x68, 0xFF97}, {0x69, 0xFF9A}, {0x6E, 0xFF9F}, {0x0D, 0xFF8D},
};

} // namespace

uint32_t KeysymOfVirtualKey(int32_t vk) {
    vk &= 0xFFFF;
    if (vk >= 'A' && vk <= 'Z') return static_cast<uint32_t>(vk - 'A' + 'a');
    if (vk >= '0' && vk <= '9') return static_cast<uint32_t>(vk);
    if (vk >= 0x60 && vk <= 0x69) return 0xFFB0 + static_cast<uint32_t>(vk - 0x60); // keypad 0..9
    if (vk >= 0x70 && vk <= 0x87) return 0xFFBE + static_cast<uint32_t>(vk - 0x70); // F1..F24
    for (const VirtualKeysym& k : kVirtualKeysyms)
        if (k.vk == vk) return k.keysym;
    return 0;
}

namespace {
// A layout with ^ on a key of its own is taken for a Japanese one.
bool JapaneseLayout(const std::function<bool(uint32_t)>& unshifted) { return unshifted && unshifted(0x005E); }
} // namespace

int32_t VirtualKeyOfKeysym(uint32_t keysym, const std::function<bool(uint32_t)>& unshifted) {
    if (JapaneseLayout(unshifted))
        for (const VirtualKeysym& k : kJapaneseKeysyms)
            if (k.keysym == keysym) return k.vk;
    if (keysym >= 'a' && keysym <= 'z') return static_cast<int32_t>(keysym - 'a' + 'A');
    if (keysym >= 'A' && keysym <= 'Z') return static_cast<int32_t>(keysym);
    for (const VirtualKeysym& k : kKeypadKeysyms)
        if (k.keysym == keysym) return k.vk;
    for (int32_t vk = 1; vk < 0x100; ++vk)
        if (KeysymOfVirtualKey(vk) == keysym) return vk;
    for (const VirtualKeysym& k : kJapaneseKeysyms)
        if (k.keysym == keysym) return k.vk;
    for (const VirtualKeysym& k : kKeysymAliases)
        if (k.keysym == keysym) return k.vk;
    return 0;
}

uint32_t ReplayKeysym(int32_t vk, const std::function<bool(uint32_t)>& unshifted) {
    const bool japanese = JapaneseLayout(unshifted);
    const uint32_t us = KeysymOfVirtualKey(vk);
    for (const VirtualKeysym& k : kJapaneseKeysyms)
        if (k.vk == (vk & 0xFFFF) && (japanese || us == 0)) return k.keysym;
    return us;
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
            const uint32_t keysym = ReplayKeysym(a.x, [&desk](uint32_t k) { return desk.KeyUnshifted(k); });
            if (keysym) desk.Key(keysym, !(a.message == 257 || a.message == 261));
        }
    }
    restore();
    return 0;
}

} // namespace desktoplink
