#pragma once
// The built-in pictures: ten faces each for the local player and the connection
// groups (Face), the computer players (CompFace) and the players met over the
// network (NetFace), 64 x 64, and four tileable textures for the design's
// pictures (Bitmap), 128 x 128; written as Pictures/<base><k>.dat under the
// output folder. No pixel is pure red, the key colour of built-in pictures.
#include <string>

bool MakeStandardPictures(const std::string& outFolder);
