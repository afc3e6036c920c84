/*
 * Takes a picture of a window through Xlib on Linux, turning each pixel into 8-bit RGB before
 * writing a PNG; elsewhere the same two functions exist but capturing only gives a reason for
 * failing.
 */
#include "WindowCapture.h"

#include <juce_graphics/juce_graphics.h>

#if defined(__linux__)

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <iostream>

namespace kelto_host
{
namespace
{
// One 8-bit colour channel of a pixel, by the visual's mask for it.
juce::uint8 channel(unsigned long pixel, unsigned long mask)
{
    // Needed before __builtin_ctzl, whose result for 0 is undefined.
    if (mask == 0)
        return 0;
    const auto shift = __builtin_ctzl(mask);
    const auto value = (pixel & mask) >> shift;
    const auto maximum = mask >> shift;
    // Scales the channel's own range to 0..255. For the mask 0xF800 the shift is 11 and the
    // maximum 31, so 31 gives 255 and 16 gives 131.
    return (juce::uint8)(value * 255 / maximum);
}

int reportXError(Display* display, XErrorEvent* event)
{
    char text[128] = {};
    XGetErrorText(display, event->error_code, text, (int)sizeof(text));
    std::cerr << "X error (ignored): " << text << ", request " << (int)event->request_code << "\n";
    return 0;
}
} // namespace

void reportXErrorsWithoutExiting()
{
    // The handler holds for the whole process, so captureWindow's own connection is covered too: a
    // bad window id makes its calls fail instead of ending the host.
    XSetErrorHandler(reportXError);
}

bool captureWindow(juce::uint64 windowId, const juce::File& file, juce::String& error)
{
    auto* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        error = "no X display";
        return false;
    }

    bool ok = false;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, (Window)windowId, &attributes) == 0)
        error = "no such window";
    else if (auto* image = XGetImage(display, (Window)windowId, 0, 0, (unsigned)attributes.width,
                                     (unsigned)attributes.height, AllPlanes, ZPixmap))
    {
        juce::Image png(juce::Image::RGB, attributes.width, attributes.height, false);
        {
            // The inner scope ends the write access to the pixels before the image is encoded.
            const juce::Image::BitmapData pixels(png, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < attributes.height; ++y)
                for (int x = 0; x < attributes.width; ++x)
                {
                    const auto p = XGetPixel(image, x, y);
                    pixels.setPixelColour(x, y,
                                          juce::Colour(channel(p, image->red_mask), channel(p, image->green_mask),
                                                       channel(p, image->blue_mask)));
                }
        }
        XDestroyImage(image);

        file.getParentDirectory().createDirectory();
        // juce::FileOutputStream appends to an existing file, so an old picture has to go first.
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat format;
        ok = out.openedOk() && format.writeImageToStream(png, out);
        if (!ok)
            error = "cannot write " + file.getFullPathName();
    }
    else
        error = "the window cannot be read";

    // Reached from every branch above, so the connection is closed after a failure too.
    XCloseDisplay(display);
    return ok;
}
} // namespace kelto_host

#else

namespace kelto_host
{
bool captureWindow(juce::uint64, const juce::File&, juce::String& error)
{
    error = "screenshots need an X server";
    return false;
}

void reportXErrorsWithoutExiting() {}
} // namespace kelto_host

#endif
