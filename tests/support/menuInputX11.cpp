// Test helpers on the X server: the window-close request a window manager sends (WM_PROTOCOLS
// with WM_DELETE_WINDOW) and reading a window's pixels. libX11 is opened at run time so the
// tests need no extra link library.
#include "support/menuInputX11.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace {

struct X11 {
    decltype(&XOpenDisplay) openDisplay;
    decltype(&XInternAtom) internAtom;
    decltype(&XSendEvent) sendEvent;
    decltype(&XFlush) flush;
    decltype(&XCloseDisplay) closeDisplay;
    decltype(&XGetImage) getImage;
};

bool loadX11(X11 *x)
{
    // Kept loaded for the process's life: unloading X while the windowing library uses it is unsafe.
    static void *lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return false;
    x->openDisplay = reinterpret_cast<decltype(&XOpenDisplay)>(dlsym(lib, "XOpenDisplay"));
    x->internAtom = reinterpret_cast<decltype(&XInternAtom)>(dlsym(lib, "XInternAtom"));
    x->sendEvent = reinterpret_cast<decltype(&XSendEvent)>(dlsym(lib, "XSendEvent"));
    x->flush = reinterpret_cast<decltype(&XFlush)>(dlsym(lib, "XFlush"));
    x->closeDisplay = reinterpret_cast<decltype(&XCloseDisplay)>(dlsym(lib, "XCloseDisplay"));
    x->getImage = reinterpret_cast<decltype(&XGetImage)>(dlsym(lib, "XGetImage"));
    return x->openDisplay && x->internAtom && x->sendEvent && x->flush && x->closeDisplay && x->getImage;
}

} // namespace

bool menuInputSendClose(unsigned long window)
{
    X11 x;
    if (!loadX11(&x))
        return false;
    Display *display = x.openDisplay(nullptr);
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = x.internAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(x.internAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    Status sent = x.sendEvent(display, window, False, NoEventMask, &event);
    x.flush(display);
    x.closeDisplay(display);
    return sent != 0;
}

long menuInputWindowPixel(unsigned long window, int x, int y)
{
    X11 xl;
    if (!loadX11(&xl))
        return -1;
    Display *display = xl.openDisplay(nullptr);
    if (!display)
        return -1;
    long rgb = -1;
    XImage *image = xl.getImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image) {
        unsigned long pixel = image->f.get_pixel(image, 0, 0);
        rgb = static_cast<long>(pixel & 0xffffff); // 24-bit true colour: 0xRRGGBB
        image->f.destroy_image(image);
    }
    xl.closeDisplay(display);
    return rgb;
}
