#pragma once
// What the engine asks of the opening book: the book values of candidate moves and
// whether a position is held with its evaluated mark.
//
// The opening book installs its implementation at start-up with SetBookService;
// until then (and in programs without a book) every look-up answers "not in the
// book". This keeps the engine free of a link dependency on the book.
#include <cstdint>

#include "shared/engine/BoardTypes.h"

constexpr int16_t kBookNoValue = -32500;
constexpr uint8_t kBookEvaluatedMark = 64;

class IBookService {
public:
    virtual ~IBookService() = default;
    // See GetBookMoves below.
    virtual void GetBookMoves(int bookIndex, const BoardCells* initialCells, const uint8_t* moves,
                              const uint8_t* candidates, int count, int sideToMove, int16_t* outValues,
                              uint8_t* outMarks) = 0;
    virtual int32_t ChooseBookMove(int bookIndex, const BoardCells* initialCells, const uint8_t* moves) = 0;
};

// Installs the book (null: no book). The service must outlive every search.
void SetBookService(IBookService* service);
IBookService* GetBookService();

// bookIndex 0 (basic) or 1 (extended); initialCells the game's initial position (null:
// the standard start); moves the moves played, ended by 255; candidates the squares of
// count moves from the position reached. Per candidate: outValues[i] = the book value
// of the position after the move for the side to move at the root, or -32500 when the
// book does not hold it; outMarks[i] = the node's evaluated mark (64) or 0 when it is
// held, untouched otherwise. Cannot fail.
void GetBookMoves(int bookIndex, const BoardCells* initialCells, const uint8_t* moves, const uint8_t* candidates,
                  int count, int sideToMove, int16_t* outValues, uint8_t* outMarks);
// 1 when the position reached is held by that book with its evaluated mark, else 0.
int32_t ChooseBookMove(int bookIndex, const BoardCells* initialCells, const uint8_t* moves);
