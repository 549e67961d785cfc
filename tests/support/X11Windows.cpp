/*
 * Looks up the windows of another process through the X server and reads or drives them from
 * outside. Each public function opens its own connection and drops it on return, so no window id
 * is kept between calls and a window is looked up anew by process and title. windowsOf filters the
 * root's children, find takes the first one with the exact title, and the public functions build
 * on these two. Without a display or a matching window they return an empty list, false or nullopt
 * instead of throwing.
 */
#include "support/X11Windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace x11windows {

namespace {

struct DisplayCloser {
    void operator()(Display* d) const {
        if (d != nullptr) XCloseDisplay(d);
    }
};
using DisplayRef = std::unique_ptr<Display, DisplayCloser>;

DisplayRef open() {
    // A null name makes Xlib take the display from the DISPLAY environment variable.
    return DisplayRef(XOpenDisplay(nullptr));
}

// Reads a property holding a single 32-bit number; value is left alone when the result is false.
bool cardinalProperty(Display* d, Window w, const char* name, long& value) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    const Atom atom = XInternAtom(d, name, False);
    // The length of 1 counts 32-bit units. A property of another type comes back without items,
    // which the count check below turns into false.
    if (XGetWindowProperty(d, w, atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
            Success ||
        data == nullptr)
        return false;
    const bool ok = count == 1 && format == 32;
    // Xlib hands out format 32 data as an array of long, even where long has 64 bits, so reading
    // it through a 32-bit type would be wrong.
    if (ok) value = *reinterpret_cast<long*>(data);
    XFree(data);
    return ok;
}

// A window without the property gives an empty string, just like one whose title is empty, so find
// matches both when asked for "".
std::string titleOf(Display* d, Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    const Atom name = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    std::string title;
    // 1024 units of 32 bits are 4096 bytes; a longer title is cut there.
    if (XGetWindowProperty(d, w, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

// The mapped children of the root that belong to pid.
std::vector<Window> windowsOf(Display* d, int pid) {
    std::vector<Window> out;
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    // Just the direct children of the root are examined, from the bottom of the stack to the top,
    // and that order carries through to the result.
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return out;
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a;
        long owner = 0;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        // The process id is a property that the program sets on its own window; a window without
        // it is passed over.
        if (!cardinalProperty(d, children[i], "_NET_WM_PID", owner) || owner != pid) continue;
        out.push_back(children[i]);
    }
    if (children != nullptr) XFree(children);
    return out;
}

// When two windows share a title, the lower one in the stack is returned. 0 is no valid window id
// and stands for not found.
Window find(Display* d, int pid, const std::string& title) {
    for (Window w : windowsOf(d, pid))
        if (titleOf(d, w) == title) return w;
    return 0;
}

} // namespace

std::vector<std::string> titles(int pid) {
    std::vector<std::string> out;
    DisplayRef d = open();
    if (!d) return out;
    for (Window w : windowsOf(d.get(), pid))
        out.push_back(titleOf(d.get(), w));
    return out;
}

std::vector<std::string> wmNames(int pid) {
    std::vector<std::string> out;
    DisplayRef d = open();
    if (!d) return out;
    for (Window w : windowsOf(d.get(), pid)) {
        XTextProperty name{};
        // Declared inside the loop, so a window without a name adds an empty string and the result
        // has one entry per window. The bytes are taken as stored, whatever their encoding.
        std::string text;
        if (XGetWMName(d.get(), w, &name) != 0 && name.value != nullptr) {
            text.assign(reinterpret_cast<char*>(name.value), name.nitems);
            XFree(name.value);
        }
        out.push_back(text);
    }
    return out;
}

bool requestClose(int pid, const std::string& title) {
    DisplayRef d = open();
    if (!d) return false;
    const Window w = find(d.get(), pid, title);
    if (w == 0) return false;
    // Zeroing the event leaves the unused data words at 0.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d.get(), "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d.get(), "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window.
    XSendEvent(d.get(), w, False, NoEventMask, &e);
    XSync(d.get(), False);
    // True means that the request was sent, not that the window has closed; the program may take
    // its time or refuse.
    return true;
}

bool pressWithControl(int pid, const std::string& title, const std::string& keyName) {
    DisplayRef d = open();
    if (!d) return false;
    const Window w = find(d.get(), pid, title);
    if (w == 0) return false;
    // The toolkit activates the window on its focus event, which the server
    // queues for the program before the key below, so no wait is needed.
    XSetInputFocus(d.get(), w, RevertToParent, CurrentTime);
    XSync(d.get(), False);
    const KeySym sym = XStringToKeysym(keyName.c_str());
    XKeyEvent k{};
    k.display = d.get();
    k.window = w;
    k.root = DefaultRootWindow(d.get());
    k.subwindow = 0;
    k.time = CurrentTime;
    k.same_screen = True;
    k.state = ControlMask;
    // Key events carry a keycode, not a symbol, so the name is looked up in the display's current
    // keyboard mapping.
    k.keycode = XKeysymToKeycode(d.get(), sym);
    k.type = KeyPress;
    XSendEvent(d.get(), w, True, KeyPressMask, reinterpret_cast<XEvent*>(&k));
    // XSendEvent has already copied the press, so the same structure can be reused for the
    // release, with Control still held.
    k.type = KeyRelease;
    XSendEvent(d.get(), w, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&k));
    XSync(d.get(), False);
    return true;
}

std::optional<Geometry> geometry(int pid, const std::string& title) {
    DisplayRef d = open();
    if (!d) return std::nullopt;
    const Window w = find(d.get(), pid, title);
    XWindowAttributes a;
    if (w == 0 || !XGetWindowAttributes(d.get(), w, &a)) return std::nullopt;
    int x = 0, y = 0;
    Window child;
    // The attributes give a position relative to the parent window. Translating the window's own
    // corner (0, 0) to the root gives the place on the screen whatever the parent is.
    XTranslateCoordinates(d.get(), w, DefaultRootWindow(d.get()), 0, 0, &x, &y, &child);
    return Geometry{x, y, a.width, a.height};
}

std::optional<Picture> grab(int pid, const std::string& title) {
    DisplayRef d = open();
    if (!d) return std::nullopt;
    const Window w = find(d.get(), pid, title);
    XWindowAttributes a;
    if (w == 0 || !XGetWindowAttributes(d.get(), w, &a)) return std::nullopt;
    // Whatever covered the window would be grabbed with it.
    XRaiseWindow(d.get(), w);
    XSync(d.get(), False);
    XImage* image = XGetImage(d.get(), w, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    Picture p;
    p.width = a.width;
    p.height = a.height;
    p.rgb.reserve(static_cast<size_t>(a.width) * static_cast<size_t>(a.height));
    // A channel of a TrueColor pixel, by its mask, as 8 bits.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        // Moves the mask down to bit 0 and counts the steps. For the mask 0xF800 the shift is 11
        // and the mask becomes 31, so a value of 31 scales to 255 and 16 to 131.
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        const unsigned long value = (pixel >> shift) & mask;
        // A visual without channel masks gives 0 here instead of a division by zero.
        return mask == 0 ? 0u : static_cast<uint32_t>(value * 255 / mask);
    };
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            p.rgb.push_back(channel(pixel, image->red_mask) << 16 | channel(pixel, image->green_mask) << 8 |
                            channel(pixel, image->blue_mask));
        }
    // Frees the pixel data along with the image structure, so it must come after the last
    // XGetPixel.
    XDestroyImage(image);
    return p;
}

} // namespace x11windows
