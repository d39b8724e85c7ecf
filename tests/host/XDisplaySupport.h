#pragma once

#include <cstdint>
#include <vector>

// Xlib needs its own set-up before JUCE (and a plug-in's JUCE) touch the
// display: thread support, and an error handler that does not end the
// process on a harmless error (the default one does, and a bare X server
// without a window manager answers some of JUCE's requests with errors).
// Kept free of JUCE headers: Xlib's macros clash with JUCE's names.
void prepareXlibBeforeJuce();

// True when an X display can be opened ($DISPLAY points at a server).
bool isXDisplayAvailable();

// Reads a rectangle of the root window, which includes every child window
// inside it (a hosted plug-in's view is one). Pixels are 0xAARRGGBB with
// alpha 0xff, row by row. False when the display or the area is not there.
bool grabScreenArea (int x, int y, int width, int height, std::vector<std::uint32_t>& argbPixels);
