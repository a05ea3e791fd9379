#pragma once
// The two switches a Linux user tries first on the service program and its
// utility: "--help" and "--version" print their text and end the program before
// it touches anything (settings, service registration, display). Every other
// argument keeps the meaning the program gives it.
#include <cstring>

enum class InfoSwitch { None, Help, Version };

// The switch when it is the only argument, else None.
inline InfoSwitch FindInfoSwitch(int argc, char** argv) {
    if (argc != 2) return InfoSwitch::None;
    if (std::strcmp(argv[1], "--help") == 0) return InfoSwitch::Help;
    if (std::strcmp(argv[1], "--version") == 0) return InfoSwitch::Version;
    return InfoSwitch::None;
}
