#pragma once
// How the desktop knows a program: its desktop entry and its window icon.
#include <string>

namespace ui {

// desktopFileName without ".desktop"; the icon theme's iconName, else the picture
// file iconFallback.
void SetDesktopIdentity(const char* desktopFileName, const char* iconName, const std::string& iconFallback);

} // namespace ui
