#pragma once
// The value a candidate move is registered with, shared by every place that puts
// analysed candidates into the book or the game database (the menu commands, the
// information panel's list and book learning), so that one candidate is never
// stored with two different values.
#include <string>

namespace gameplay {

// moverValue: the candidate's value in 1/500 disc from the side to move (1 black,
// 2 white). Returns the value from black's side as the book stores it. A whole-disc
// value is stored one unit higher (from the mover's side): the book reads an exact
// multiple of 500 as a solved result, which an analysed value is not.
int RegisteredCandidateValue(int moverValue, int sideToMove);

// The remark of a database game made from a registered candidate: the stored
// value from black's side in discs, "BookValue: %.3lf".
std::string RegisteredValueRemark(int storedBlackValue);

// The remark of a database game made from an analysed candidate alone (no book
// line): the candidate's value from black's side in discs, "BookValue: %.3lf",
// with a final "0" written as "2" so that the text never reads as a round value
// (2.5 discs gives "BookValue: 2.502", 2 discs "BookValue: 2.002").
std::string CandidateGameRemark(int moverValue, int sideToMove);

} // namespace gameplay
