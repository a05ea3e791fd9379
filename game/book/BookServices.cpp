/*
 * Answers the engine's book queries through a service object, holding the chosen book's lock
 * shared so that queries can run side by side while an exclusive holder keeps them out.
 */
#include "game/book/BookServices.h"

#include <shared_mutex>

#include "game/book/ReversiBook.h"

void CBookService::GetBookMoves(int bookIndex, const BoardCells* initialCells, const uint8_t* moves,
                                const uint8_t* candidates, int count, int sideToMove, int16_t* outValues,
                                uint8_t* outMarks) {
    const int n = bookIndex & 1;
    std::shared_lock<std::shared_mutex> lock(BookLock(n));
    CReversiBook::GetBookMoves(n, initialCells, moves, candidates, count, sideToMove, outValues, outMarks);
}

int32_t CBookService::ChooseBookMove(int bookIndex, const BoardCells* initialCells, const uint8_t* moves) {
    const int n = bookIndex & 1;
    std::shared_lock<std::shared_mutex> lock(BookLock(n));
    return IsEvaluatedBookPosition(n, initialCells, moves);
}

void InstallBookService(bool on) {
    // The static object lives until the program ends, so the installed pointer stays valid.
    static CBookService service;
    SetBookService(on ? &service : nullptr);
}
