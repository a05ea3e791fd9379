#pragma once
// File paths. The program keeps paths as UTF-16 text with '\' separators (the form
// stored in its files); the file system wants UTF-8 with '/'. NativePath is the
// one place where the first becomes the second.
#include <string>
#include <string_view>

namespace platform {

std::string NativePath(std::u16string_view path);
std::u16string ProgramPath(std::string_view nativePath);

// Folder of the running executable (from /proc/self/exe), without a trailing '/'.
std::string ProgramFolder();
// The user's Documents folder (XDG), else ~/Documents.
std::string DocumentsFolder();
// $XDG_CONFIG_HOME, else ~/.config.
std::string ConfigFolder();
// $XDG_DATA_HOME, else ~/.local/share.
std::string DataFolder();

} // namespace platform
