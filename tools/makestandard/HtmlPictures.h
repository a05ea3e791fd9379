#pragma once
// The pictures of the HTML game page: one square of the board for every state it
// can show (empty, a disc, a disc just played, the move about to be played) and
// the frame tile, drawn here and written as GIF files.
#include <string>

// Writes folder/{black,white,blackhint,whitehint,blacklast,whitelast,space,board}.gif.
bool MakeHtmlPictures(const std::string& folder);
