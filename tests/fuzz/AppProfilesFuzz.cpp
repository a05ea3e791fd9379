// The desktop link's registered programs ("AutoInfo.zka"): a file that may come
// from another installation. The first byte picks the reader: 0 the payload
// decoder on the rest, anything else the whole file (data-file container and
// payload) from disk. An accepted list stays within its limits and writes a
// payload that reads back the same.
#include "FuzzEntry.h"
#include "FuzzSupport.h"

#include <string>
#include <vector>

#include "game/desktoplink/AppProfiles.h"
#include "platform/base/CodePage.h"

namespace {

using desktoplink::AutoAppAction;
using desktoplink::AutoAppProfile;

// The list with its texts left out: a text goes through the ANSI code page on
// its way to the file, so only the other fields must come back bit for bit.
std::vector<AutoAppProfile> WithoutTexts(std::vector<AutoAppProfile> list) {
    for (AutoAppProfile& p : list) {
        p.name.clear();
        p.windowTitle.clear();
        for (auto* actions : {&p.humanPassActions, &p.appPassActions, &p.repeatActions})
            for (AutoAppAction& a : *actions) {
                a.windowTitle.clear();
                a.ownerTitle.clear();
            }
    }
    return list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<AutoAppProfile> list;
    desktoplink::ProfileLoad result;
    if (data[0] == 0) {
        result = desktoplink::DecodeProfiles(std::vector<uint8_t>(data + 1, data + size), list);
    } else {
        const std::u16string path = platform::Utf8ToUtf16(fuzz::WriteScratchFile("AutoInfo.zka", data + 1, size - 1));
        result = desktoplink::LoadProfiles(path, list);
    }
    if (result != desktoplink::ProfileLoad::Loaded) return 0;
    if (list.size() > static_cast<size_t>(desktoplink::kMaxProfiles)) __builtin_trap();
    for (const AutoAppProfile& p : list) {
        for (const auto* actions : {&p.humanPassActions, &p.appPassActions, &p.repeatActions}) {
            if (actions->size() > static_cast<size_t>(desktoplink::kMaxActions)) __builtin_trap();
            // What the engine dialog shows of a sequence.
            const desktoplink::ActionSummary s = desktoplink::SummariseActions(*actions);
            if (s.mouse < 0 || s.keys < 0 || s.mouse + s.keys > static_cast<int>(actions->size())) __builtin_trap();
        }
        if (p.name.size() > 20 || p.windowTitle.size() > 130) __builtin_trap();
    }
    std::vector<AutoAppProfile> again;
    if (desktoplink::DecodeProfiles(desktoplink::EncodeProfiles(list), again) != desktoplink::ProfileLoad::Loaded ||
        WithoutTexts(again) != WithoutTexts(list))
        __builtin_trap();
    return 0;
}
