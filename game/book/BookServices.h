#pragma once
// The book as the engine's book service: installed with InstallBookService at
// start-up, so that the engine's book-value and book-position requests (and the
// distributed root search through them) answer from books 0 and 1.
#include "shared/engine/BookServices.h"

class CBookService : public IBookService {
public:
    // Each request takes the book's lock shared, once, for the whole answer.
    void GetBookMoves(int bookIndex, const BoardCells* initialCells, const uint8_t* moves, const uint8_t* candidates,
                      int count, int sideToMove, int16_t* outValues, uint8_t* outMarks) override;
    int32_t ChooseBookMove(int bookIndex, const BoardCells* initialCells, const uint8_t* moves) override;
};

// Installs the process-wide book service (SetBookService); null removes it.
void InstallBookService(bool on);
