#pragma once
// The X side of display modes: the modes of an X display's primary output through
// the RandR extension, and the switch of that output to one of them. Plain values
// only, so that no X header reaches the rest of the layer.
#include <string>
#include <vector>

namespace ui::x11modes {

enum class Status { Ok, NoDisplay, NoRandr, NoOutput };

struct Mode {
    int width = 0, height = 0, bits = 0, frequency = 0; // frequency in whole Hz
    unsigned long id = 0;                               // the server's mode id
};

struct OutputModes {
    Status status = Status::NoDisplay;
    std::string output;        // the output's name
    unsigned long current = 0; // the mode the output shows (0: none)
    std::vector<Mode> modes;   // in the order the server lists them
};

// display: an X display name; empty means $DISPLAY. The primary output, else the
// first connected output that shows a picture.
OutputModes Read(const std::string& display);
// Shows mode id on the named output, growing or shrinking the screen to hold it.
// False when the output or the mode is gone or the server refuses.
bool Apply(const std::string& display, const std::string& output, unsigned long id);

} // namespace ui::x11modes
