#include "shared/engine/BookServices.h"

#include <atomic>

namespace {

std::atomic<IBookService*> g_bookService{nullptr};

} // namespace

void SetBookService(IBookService* service) { g_bookService.store(service, std::memory_order_release); }

IBookService* GetBookService() { return g_bookService.load(std::memory_order_acquire); }

void GetBookMoves(int bookIndex, const BoardCells* initialCells, const uint8_t* moves, const uint8_t* candidates,
                  int count, int sideToMove, int16_t* outValues, uint8_t* outMarks) {
    if (IBookService* book = GetBookService()) {
        book->GetBookMoves(bookIndex, initialCells, moves, candidates, count, sideToMove, outValues, outMarks);
        return;
    }
    for (int i = 0; i < count; ++i) outValues[i] = kBookNoValue;
}

int32_t ChooseBookMove(int bookIndex, const BoardCells* initialCells, const uint8_t* moves) {
    IBookService* book = GetBookService();
    return book ? book->ChooseBookMove(bookIndex, initialCells, moves) : 0;
}
