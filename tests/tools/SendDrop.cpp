// Drops files on a window as a file manager does, through the XDND protocol:
// enter, position, drop, then hand the file list over as text/uri-list when
// the target asks for the selection, until it says it has finished. xdotool
// has no command for this.
//
// Usage: kv248_send_drop WINDOW_ID PATH...   (on $DISPLAY; decimal or 0x hex)
// Exit codes: 0 the target took the drop and finished; 1 it did not (it is
// not XDND-aware, refused, or said nothing within 20 seconds); 2 bad usage.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/select.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Goes in the top byte of the enter message's second value: 5 << 24 is 0x05000000. The lowest bit
// stays clear, which tells the target that the offered types are all in the message itself.
constexpr long xdndVersion = 5;

std::string uriOf(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // Unsigned, so that a byte above 127 cannot turn negative and index outside the hex table.
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                           || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += char(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

// Interned once per connection. False creates a name the server does not know yet, so the
// comparisons in main are against real atoms.
struct Atoms {
    Atom aware, enter, position, status, drop, finished, selection, actionCopy, uriList;
    explicit Atoms(Display* d)
        : aware(XInternAtom(d, "XdndAware", False)), enter(XInternAtom(d, "XdndEnter", False)),
          position(XInternAtom(d, "XdndPosition", False)), status(XInternAtom(d, "XdndStatus", False)),
          drop(XInternAtom(d, "XdndDrop", False)), finished(XInternAtom(d, "XdndFinished", False)),
          selection(XInternAtom(d, "XdndSelection", False)), actionCopy(XInternAtom(d, "XdndActionCopy", False)),
          uriList(XInternAtom(d, "text/uri-list", False))
    {
    }
};

void sendMessage(Display* display, Window target, Atom type, long l0, long l1, long l2, long l3, long l4)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = type;
    // Format 32 means five values passed as C longs, even where a long has 64 bits.
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    // With an empty event mask the server delivers to the client that created the target window,
    // whatever events it selected.
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

// The next event, or false after the deadline.
bool nextEvent(Display* display, XEvent& event, std::chrono::steady_clock::time_point deadline)
{
    const int fd = ConnectionNumber(display);
    // Xlib's queue is checked before the socket, since events already read into it would not make
    // the socket readable again.
    while (!XPending(display)) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return false;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        // Set on each pass because select may change it. The 50 ms slices bound how far a wait can
        // run past the deadline.
        timeval wait = {0, 50000};
        select(fd + 1, &readable, nullptr, nullptr, &wait);
    }
    XNextEvent(display, &event);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s WINDOW_ID PATH...\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const Window target = std::strtoul(argv[1], &end, 0);
    // Rejects an argument without digits, one with trailing characters, and zero, which is no
    // window.
    if (end == argv[1] || *end != '\0' || target == 0) {
        std::fprintf(stderr, "%s: not a window id: %s\n", argv[0], argv[1]);
        return 2;
    }
    std::string uris;
    for (int i = 2; i < argc; ++i)
        uris += uriOf(argv[i]) + "\r\n";

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    const Atoms atoms(display);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* version = nullptr;
    // Asks for a single 32-bit item. The result is Xlib's memory and must go back through XFree.
    XGetWindowProperty(display, target, atoms.aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &version);
    const bool aware = version && count == 1;
    if (version)
        XFree(version);
    if (!aware) {
        std::fprintf(stderr, "%s: window %s is not XDND-aware\n", argv[0], argv[1]);
        return 1;
    }

    // Never mapped: it only identifies the source, owns the selection and receives the target's
    // answers.
    const Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // Owned before the enter message, so the target can ask for the data as soon as it hears of
    // the drag.
    XSetSelectionOwner(display, atoms.selection, source, CurrentTime);
    int x = 0;
    int y = 0;
    Window child = 0;
    // The middle of the target, in root coordinates.
    XWindowAttributes attributes;
    XGetWindowAttributes(display, target, &attributes);
    XTranslateCoordinates(display, target, DefaultRootWindow(display), attributes.width / 2, attributes.height / 2,
                          &x, &y, &child);

    const long src = long(source);
    sendMessage(display, target, atoms.enter, src, xdndVersion << 24, long(atoms.uriList), 0, 0);
    // Root x goes in the high 16 bits and y in the low: (500, 350) packs to 32768350.
    sendMessage(display, target, atoms.position, src, 0, (long(x) << 16) | long(y), CurrentTime,
                long(atoms.actionCopy));

    // One limit for the whole exchange; answers do not extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool dropped = false;
    XEvent event;
    while (nextEvent(display, event, deadline)) {
        // Once the drop is sent, further status messages are ignored, so it goes out only once.
        if (event.type == ClientMessage && Atom(event.xclient.message_type) == atoms.status && !dropped) {
            if (!(event.xclient.data.l[1] & 1)) {
                std::fprintf(stderr, "%s: the window refused the drop\n", argv[0]);
                return 1;
            }
            sendMessage(display, target, atoms.drop, src, 0, CurrentTime, 0, 0);
            dropped = true;
        } else if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply = {};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // None tells the requestor the conversion failed; it stands for any type but the URI
            // list.
            reply.xselection.property = None;
            if (request.target == atoms.uriList) {
                // Old requestors may name no property; the convention is then to use the target
                // atom as its name.
                const Atom property = request.property != None ? request.property : request.target;
                XChangeProperty(display, request.requestor, property, atoms.uriList, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(uris.data()), int(uris.size()));
                reply.xselection.property = property;
            }
            // Sent after the property is written, because the requestor reads it on this notice.
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XFlush(display);
        } else if (event.type == ClientMessage && Atom(event.xclient.message_type) == atoms.finished) {
            XCloseDisplay(display);
            return 0;
        }
    }
    // Reached when time runs out, whether the status or the finished message is what failed to
    // come.
    std::fprintf(stderr, "%s: no answer from the window\n", argv[0]);
    return 1;
}
