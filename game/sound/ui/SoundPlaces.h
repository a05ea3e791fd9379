#pragma once
// Where the sound dialogs find an event's sounds and their work files: the owner
// (the design settings) answers from the program's data-path table.
#include <functional>
#include <string>

struct SoundPlaces {
    // Columns of an event's row: column 0 the event's own (extended) sound, 1..
    // the built-in sounds.
    std::function<int(int row)> count;
    std::function<std::u16string(int row, int column)> path;
    std::u16string workFile;               // the plain WAV file the helper edits and recordings go to
    std::u16string helper;                 // the sound helper program; empty when none is registered
    // The remembered folder of sound files: where loading starts, and what it
    // keeps of a chosen file. Empty functions: the file dialog's own start.
    std::function<std::u16string()> soundFolder;
    std::function<void(const std::u16string& folder)> rememberSoundFolder;
};
