// GGF text: every game found is parsed within its bounds and imported.
#include "DatabaseFuzzSupport.h"
#include "FuzzEntry.h"
#include "game/database/GgfRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (GgfGameList* list = ReadGgfText(reinterpret_cast<const char*>(data), size)) FreeGgfGameList(list);
    const std::u16string path = dbfuzz::WriteInput("ggf", data, size, false);
    CGameDatabase db;
    db.ImportGgfFile(path.c_str(), nullptr, 0, nullptr);
    dbfuzz::RemoveInput("ggf");
    return 0;
}
