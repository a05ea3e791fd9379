#pragma once
// The engine's one-time start for a test file: board tables, engine start-up and,
// when hashMegabytes is not 0, a table of that size. Each file passes a tag type of
// its own, so every file starts (and sizes the shared table) once at its first test,
// whatever the other files of the same executable did before.
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/ReversiEngine.h"

namespace testsupport {

template <class FileTag>
void StartEngineOnce(int hashMegabytes) {
    static const bool done = [hashMegabytes] {
        CReversiBoard::InitTables();
        EngineStartup(nullptr, u"", nullptr);
        if (hashMegabytes != 0) ResizeSearchHash(hashMegabytes);
        return true;
    }();
    (void)done;
}

} // namespace testsupport
