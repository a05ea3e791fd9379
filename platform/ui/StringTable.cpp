#include "platform/ui/StringTable.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "platform/ui/Wnd.h"

namespace ui {

namespace {

std::map<unsigned, const char16_t*>& Table() {
    static std::map<unsigned, const char16_t*> table;
    return table;
}

template <size_t Slots>
struct Ring {
    char16_t buffers[Slots][kStringBufferChars];
    size_t next = 0;
    char16_t* Store(std::u16string_view text) {
        char16_t* b = buffers[next];
        next = (next + 1) % Slots;
        size_t n = std::min(text.size(), kStringBufferChars - 1);
        std::copy_n(text.data(), n, b);
        b[n] = 0;
        return b;
    }
};

// Texts may be loaded on any thread; a miss is rare, so one lock is enough.
std::mutex g_missingLock;
std::set<unsigned> g_missing;

Ring<4> g_loaded;
Ring<8> g_fields;
Ring<4> g_labels;

std::u16string_view Entry(unsigned id) {
    const char16_t* t = FindString(id);
    if (!t) return {};
    std::u16string_view v(t);
    // A loaded text holds at most 1023 characters and a terminator.
    return v.substr(0, std::min(v.size(), kStringBufferChars - 1));
}

} // namespace

void RegisterStringTable(const StringEntry* entries, size_t count) {
    for (size_t i = 0; i < count; ++i) Table()[entries[i].id] = entries[i].text;
}

const char16_t* FindString(unsigned id) {
    auto it = Table().find(id);
    if (it != Table().end()) return it->second;
    std::lock_guard lock(g_missingLock);
    g_missing.insert(id);
    return nullptr;
}

std::vector<unsigned> test::TakeMissingStringIds() {
    std::lock_guard lock(g_missingLock);
    std::vector<unsigned> ids(g_missing.begin(), g_missing.end());
    g_missing.clear();
    return ids;
}

const char16_t* LoadText(unsigned id) { return g_loaded.Store(Entry(id)); }

const char16_t* LoadStringField(unsigned id, int index) {
    std::u16string_view text = Entry(id);
    size_t start = 0;
    for (int field = 0; field < index; ++field) {
        size_t sep = text.find(u';', start);
        if (sep == std::u16string_view::npos) break; // fewer fields: the last one
        start = sep + 1;
    }
    size_t end = text.find(u';', start);
    return g_fields.Store(
        text.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start));
}

void GetCommandName(unsigned id, char16_t (&out)[256]) {
    std::u16string_view text = Entry(id);
    size_t lf = text.find(u'\n');
    std::u16string_view name = lf == std::u16string_view::npos ? std::u16string_view() : text.substr(lf + 1);
    size_t n = std::min<size_t>(name.size(), 255);
    std::copy_n(name.data(), n, out);
    out[n] = 0;
}

const char16_t* GetLabelText(const CWnd* control) {
    std::u16string text = control ? control->GetWindowText() : std::u16string();
    if (text.size() > 255) text.resize(255);
    size_t paren = text.find(u'(');
    if (paren != std::u16string::npos) text.resize(paren);
    return g_labels.Store(text);
}

void SplitTextAtNewline(std::u16string_view text, std::u16string& firstLine, std::u16string& rest) {
    size_t lf = text.find(u'\n');
    if (lf == std::u16string_view::npos) {
        firstLine.assign(text);
        rest.clear();
        return;
    }
    firstLine.assign(text.substr(0, lf));
    rest.assign(text.substr(lf + 1));
}

} // namespace ui
