#pragma once
// The built-in face pictures of the players: the one way to their pixels.
#include "game/document/Player.h"

// The face rows of the built-in pictures.
constexpr int kFaceRowHuman = 23;
constexpr int kFaceRowComputer = 24;
constexpr int kFaceRowNetwork = 25;

// Fills picture (kind k above 0) with the pixels of built-in face k of the row
// through the registered loader (SetFacePictureLoader). False, and the pixels
// left empty, when there is no such face.
bool LoadBuiltInFace(int row, PlayerPicture& picture);

// What a network player shows before its own pictures arrive: the first slot
// holds built-in network face 1, the others nothing.
void SetDefaultNetworkPictures(CPlayer& player);
