#pragma once
// The built-in pictures of the installation: faces of the players (rows 23 human
// and connection groups, 24 computer players, 25 network players) and the
// design's pictures (rows 16 to 22), numbered from 1, read from the shipped
// files of the data-path table.
#include <cstdint>

#include "game/document/DataPaths.h"
#include "game/document/Player.h"
#include "game/graphics/PixelBuffer32.h"

namespace kestrivandole {

// Built-in picture k of a picture row into out (words 0x00RRGGBB); false, with out
// emptied, when the installation has no such picture or it cannot be read.
bool LoadBuiltInPicture(const DataPaths& paths, int row, int32_t k, CBitmap* out);

// Built-in face k of a face row as a player's picture (at most 128 x 128, every
// pixel visible); false when there is none.
bool LoadBuiltInFacePicture(const DataPaths& paths, int row, int32_t k, PlayerPicture& out);

// The players' built-in faces come from these paths from now on (the paths must
// outlive the program's players).
void InstallBuiltInFaces(const DataPaths& paths);

} // namespace kestrivandole
