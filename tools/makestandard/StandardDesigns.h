#pragma once
// The standard designs: a default design and a few alternatives whose pictures
// (board, frame and background textures) are drawn here procedurally.
#include <cstdint>
#include <string>

// Writes folder/Design.zkt (the default) and folder/Design/<name>.zkt.
bool MakeStandardDesigns(const std::string& folder, int32_t time);
