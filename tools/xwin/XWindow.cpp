/*
 * Finds a process's window and sends it messages through Xlib, with a new display connection for
 * each public call. WaitForWindowOfProcess polls: each round checks that the process lives, then
 * walks the window tree from the root for a viewable window whose _NET_WM_PID matches. The id it
 * returns is a plain number that outlives the connection, so RequestClose and IsChildOfRoot can
 * use it on connections of their own. The error handler is process-wide and stays set, so failures
 * show only in what the Xlib calls return.
 */
#include "XWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Other clients' windows come and go while we look at them (parallel runs), so a
// BadWindow is expected; Xlib's default handler would end the whole process.
int IgnoreXErrors(Display*, XErrorEvent*) {
    // Xlib ignores this value; returning at all is what lets the program carry on.
    return 0;
}

struct DisplayConnection {
    // The member initialiser opens the display before this body runs, so the handler is in place
    // before the first request made through `display`.
    DisplayConnection() { XSetErrorHandler(IgnoreXErrors); }
    Display* display = XOpenDisplay(nullptr);
    ~DisplayConnection() {
        if (display)
            XCloseDisplay(display);
    }
};

// Signal 0 delivers nothing and only tests for the process.
bool ProcessAlive(pid_t pid) {
    if (kill(pid, 0) != 0)
        return false;
    // A zombie still answers kill(); its window is gone for good.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or ')', so the state
    // letter is sought after the last one: "42 (a) b) Z 1" gives 'Z'. A stat file that cannot be
    // read leaves the text empty, and the process counts as alive.
    const auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

bool OwnedBy(Display* display, Window window, Atom pidAtom, pid_t pid) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                          &items, &remaining, &data);
    bool owned = false;
    // Xlib hands 32-bit items over as longs, 8 bytes each on 64-bit Linux, hence the cast. A
    // window without the property still gives Success, but with format 0 and no items.
    if (status == Success && data && format == 32 && items == 1)
        owned = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
    if (data)
        XFree(data);
    return owned;
}

// IsViewable also needs every ancestor to be mapped, so a client window inside an unmapped frame
// does not count yet.
bool Viewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Searches the whole tree below `window`: a window manager reparents each client
// window into a frame of its own, so it is no longer a child of the root.
Window FindViewable(Display* display, Window window, Atom pidAtom, pid_t pid) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // A window destroyed since its parent was queried lands here, and its branch counts as empty.
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        // A child is tested before its own subtree, and one that is owned but not viewable is
        // still searched below. The starting window itself is not tested.
        if (OwnedBy(display, children[i], pidAtom, pid) && Viewable(display, children[i]))
            found = children[i];
        else
            found = FindViewable(display, children[i], pidAtom, pid);
    }
    if (children)
        XFree(children);
    return found;
}

// The quotes tell a variable set to nothing ("") from one that is unset.
std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string("\"") + value + '"' : "unset";
}

} // namespace

WindowOfProcess WaitForWindowOfProcess(pid_t pid, std::chrono::milliseconds timeout) {
    DisplayConnection connection;
    if (!connection.display)
        return {0, "cannot open the X display (DISPLAY " + Variable("DISPLAY") + ", XAUTHORITY " +
                       Variable("XAUTHORITY") + "): the server is gone, or is not the one this run started"};
    // False creates the atom if no client has yet; with True an early call could get None and keep
    // it for every round.
    const Atom pidAtom = XInternAtom(connection.display, "_NET_WM_PID", False);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        // Checked before each search, so a process that dies early is reported at once instead of
        // using up the timeout.
        if (!ProcessAlive(pid))
            return {0, "process " + std::to_string(pid) + " ended before its window was viewable", true};
        if (const Window window =
                FindViewable(connection.display, DefaultRootWindow(connection.display), pidAtom, pid))
            return {window, ""};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The cast drops fractions: a timeout of 1500 ms reads "1 s".
    return {0, "no viewable window of process " + std::to_string(pid) + " within " +
                   std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) + " s"};
}

bool RequestClose(unsigned long window) {
    DisplayConnection connection;
    if (!connection.display || !window)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(connection.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(connection.display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window.
    const Status sent = XSendEvent(connection.display, window, False, NoEventMask, &event);
    // Waits until the server has handled the request. A nonzero `sent` means only that the event
    // could be encoded, not that the window existed or has closed.
    XSync(connection.display, False);
    return sent != 0;
}

// False also stands for a failed connection, a zero id or a window that is gone.
bool IsChildOfRoot(unsigned long window) {
    DisplayConnection connection;
    if (!connection.display || !window)
        return false;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(connection.display, window, &root, &parent, &children, &count))
        return false;
    if (children)
        XFree(children);
    return parent == root;
}

bool DisplayLetsUsIn() {
    // The temporary lives to the end of the expression, so the test comes before the connection
    // closes.
    return DisplayConnection().display != nullptr;
}
