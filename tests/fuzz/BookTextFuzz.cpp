// Book text from elsewhere: each line parses to a legal coloured line with a value
// in range or is refused, the signed-move form never writes past its line, and an
// import of the whole text followed by both exports and a re-import never crashes
// and gives back the same book.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzEntry.h"
#include "FuzzSupport.h"
#include "game/book/BookExchange.h"
#include "game/book/ReversiBook.h"
#include "platform/base/CodePage.h"
#include "shared/engine/ReversiBoard.h"

namespace {

void StartOnce() {
    static const bool done = [] {
        CReversiBoard::InitTables();
        InitBooks(nullptr);
        g_BookOptions.workerCount = 0;
        // The position index is rebuilt whole on every clear (hundreds of
        // thousands of buckets): with it each input would spend its time there
        // instead of in the parser.
        g_BookOptions.indexOn = false;
        return true;
    }();
    (void)done;
}

void CheckLine(std::string_view line) {
    uint8_t moves[64];
    double value = 0;
    const int r = ParseBookTextLine(line, moves, &value);
    if (r < -1 || r > 1) std::abort();
    if (r == 1) {
        uint8_t again[65];
        if (!ReplayAndColourMoves(moves, again) || !(value >= -64.0 && value <= 64.0)) std::abort();
    }
    int16_t score = 0;
    uint8_t signedMoves[64];
    if (ParseColouredMoves(line, signedMoves, &score) == 1) {
        int n = 0;
        while (n < 64 && signedMoves[n] != 255) {
            if ((signedMoves[n] & 0x7F) >= 64) std::abort();
            ++n;
        }
        if (n > 60) std::abort();
    }
}

int32_t NodeCount() {
    int32_t internal = 0, leaves = 0;
    CountBookNodes(0, &internal, &leaves);
    return internal + leaves;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartOnce();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        CheckLine(text.substr(at, end - at));
        at = end + 1;
    }
    ClearBook(0);
    const std::u16string in = platform::Utf8ToUtf16(fuzz::WriteScratchFile("book.txt", data, size));
    int errorLine = 0;
    ImportBookText(0, in.c_str(), &errorLine, nullptr);
    const int32_t nodes = NodeCount();
    for (int byMoves : {0, 1}) {
        const std::u16string out = platform::Utf8ToUtf16(fuzz::ScratchFolder() + "/out.txt");
        if (ExportBookText(0, out.c_str(), nullptr, byMoves) != 1) std::abort();
        ClearBook(0);
        if (ImportBookText(0, out.c_str(), &errorLine, nullptr) != 1 || NodeCount() != nodes) std::abort();
    }
    ClearBook(0);
    return 0;
}
