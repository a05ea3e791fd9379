// Evaluation profiles (.zke) as the worker takes them from a requester and the
// programs load them from disk: the container, the header, features, patterns,
// weights and module records. Native modules are never loaded from them.
#include "FuzzEntry.h"
#include "FuzzSupport.h"

#include "platform/base/CodePage.h"
#include "shared/engine/EvalProfileFile.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/ReversiEngine.h"

#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetProfileNativeModulesLoaded(false);
    CReversiBoard::InitTables();
    EngineStartup(nullptr, u"", nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string path = platform::Utf8ToUtf16(fuzz::WriteScratchFile("input.zke", data, size));
    // Slot 1: the loaded profile replaces it only when the whole file is sound.
    LoadEvalProfile(1, path.c_str(), nullptr);
    return 0;
}
