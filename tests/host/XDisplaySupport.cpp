/*
 * These functions prepare Xlib for the process, test whether a display can be reached and copy a
 * screen area into ARGB pixels. prepareXlibBeforeJuce has to run before other Xlib calls, as it
 * turns on Xlib's locking and installs the error handler the later calls rely on. The two display
 * functions share no connection: each opens its own and closes it again.
 */
#include "XDisplaySupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdio>

namespace
{
    std::atomic<int> xErrorCount { 0 };

    int countXError (Display* display, XErrorEvent* event)
    {
        // A bare X server answers some of JUCE's atom look-ups with BadAtom
        // many times over; the first few are enough to see what happens.
        if (++xErrorCount <= 3)
        {
            char text[256] = {};
            XGetErrorText (display, event->error_code, text, sizeof (text));
            std::fprintf (stderr, "X error (ignored): %s, request %d.%d\n", text, event->request_code, event->minor_code);
        }

        return 0;
    }

    // Scales one colour channel to 0..255 for masks of different widths. With mask 0xf800 the
    // shift is 11 and the maximum 31, so a field of 16 gives 16 * 255 / 31 = 131 and a full field
    // gives 255.
    int componentOf (unsigned long pixel, unsigned long mask)
    {
        // An empty mask has no set bit, so the shift loop below would not find an end.
        if (mask == 0)
            return 0;

        int shift = 0;
        while (((mask >> shift) & 1u) == 0)
            ++shift;

        const auto maximum = mask >> shift;
        return static_cast<int> (((pixel & mask) >> shift) * 255u / maximum);
    }
} // namespace

void prepareXlibBeforeJuce()
{
    XInitThreads();
    XSetErrorHandler (countXError);
}

bool isXDisplayAvailable()
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        XCloseDisplay (display);
        return true;
    }

    return false;
}

bool grabScreenArea (int x, int y, int width, int height, std::vector<std::uint32_t>& argbPixels)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return false;

    XSync (display, False);
    // An area reaching outside the root window raises an X error. Once countXError is installed
    // the process survives it, the image is null and argbPixels keeps its old contents.
    auto* image = XGetImage (display, DefaultRootWindow (display), x, y,
                             static_cast<unsigned> (width), static_cast<unsigned> (height), AllPlanes, ZPixmap);

    if (image != nullptr)
    {
        argbPixels.resize (static_cast<std::size_t> (width) * static_cast<std::size_t> (height));

        for (int row = 0; row < height; ++row)
        {
            for (int column = 0; column < width; ++column)
            {
                const auto pixel = XGetPixel (image, column, row);
                const auto r = static_cast<std::uint32_t> (componentOf (pixel, image->red_mask));
                const auto g = static_cast<std::uint32_t> (componentOf (pixel, image->green_mask));
                const auto b = static_cast<std::uint32_t> (componentOf (pixel, image->blue_mask));
                argbPixels[static_cast<std::size_t> (row * width + column)] = 0xff000000u | (r << 16) | (g << 8) | b;
            }
        }

        XDestroyImage (image);
    }

    XCloseDisplay (display);
    return image != nullptr;
}
