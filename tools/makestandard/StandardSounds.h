#pragma once
// The built-in event sounds: twelve short synthesised sounds, written as
// Sounds/Sound1.dat .. Sound12.dat under the output folder.
#include <string>

bool MakeStandardSounds(const std::string& outFolder);
