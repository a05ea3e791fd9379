#pragma once
// The rows of a computer player's properties window.
#include <string>
#include <utility>
#include <vector>

class CPlayerComp;

namespace settingsui {

// The eleven rows of a computer player's properties, from the settings of its
// current level.
std::vector<std::pair<std::u16string, std::u16string>> ComputerPlayerRows(const CPlayerComp& player);

} // namespace settingsui
