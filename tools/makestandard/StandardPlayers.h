#pragma once
// The computer players the game program ships: three players of rising strength
// (初級, 中級, 上級) with built-in computer faces, written with the player file's
// own writer as Player/PlayerData00.zkp .. PlayerData02.zkp under the output
// folder. The first start copies them into the user's player folder.
#include <string>

// The players as files in folder (created when missing); false when one could not
// be written.
bool MakeStandardPlayers(const std::string& outFolder);
