#pragma once
// Registers the game program's string table (KestrivandoleStrings.inc).
namespace ui {
void RegisterKestrivandoleStrings();
}
