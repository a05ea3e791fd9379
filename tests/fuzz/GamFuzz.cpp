// GAM text: every line form is parsed within the line.
#include "DatabaseFuzzSupport.h"
#include "FuzzEntry.h"
#include "game/database/GameDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string path = dbfuzz::WriteInput("gam", data, size, false);
    CGameDatabase db;
    db.ImportGamFile(path.c_str(), nullptr, 0, nullptr);
    dbfuzz::RemoveInput("gam");
    return 0;
}
