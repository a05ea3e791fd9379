// Lines of the solver's input file: move lists and 64-square boards.
#include "FuzzEntry.h"
#include "ZKSolver/PositionLine.h"
#include "shared/engine/ReversiBoard.h"

#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CReversiBoard::InitTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty()) {
        const size_t end = text.find('\n');
        BoardCells cells{};
        int side = 0;
        ParsePositionLine(text.substr(0, end), cells, side);
        // A last line without '\n' gives end as npos, and substr has already passed on the rest.
        // Without this break, end + 1 would wrap to 0, nothing would be removed and the loop would
        // never finish.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return 0;
}
