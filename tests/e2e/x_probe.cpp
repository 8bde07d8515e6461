// Reads what the X server shows, for the end-to-end tests and the benchmark.
//
//   x_probe cursor
//       The cursor shown now (XFixes): "<name> <width>x<height> <hash>", the
//       name "-" when the cursor has none; the hash is of its pixels.
//   x_probe map-time SECONDS TITLE [FILE]
//       Waits until a window titled TITLE is mapped, then prints the time of
//       that (CLOCK_REALTIME, ns) and, with FILE, the time of the last write
//       to FILE seen before it (0 if none). FILE need not exist yet. It
//       keeps a processor busy while it waits.
//   x_probe ping WINDOW COUNT LIMIT_MS
//       Every second, COUNT times, sends the window manager's ping
//       (_NET_WM_PING) to client window WINDOW and waits up to LIMIT_MS for
//       its answer; prints one line per ping, "ping N answered in M ms" or
//       "ping N unanswered". Exit status 1 when any went unanswered.
// Exit status 0, 1 when the wait ran out, 2 on bad use or no display.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

long long NowNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

int PrintCursor(Display* display) {
    int eventBase = 0;
    int errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase)) {
        std::fprintf(stderr, "x_probe: no XFixes\n");
        return 2;
    }
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (image == nullptr) {
        return 2;
    }
    std::uint64_t hash = 1469598103934665603ULL;   // FNV-1a over the ARGB pixels
    const std::size_t count = static_cast<std::size_t>(image->width) * image->height;
    for (std::size_t i = 0; i < count; ++i) {
        hash = (hash ^ (static_cast<std::uint64_t>(image->pixels[i]) & 0xFFFFFFFFu)) * 1099511628211ULL;
    }
    std::printf("%s %ux%u %016llx\n", image->name != nullptr && image->name[0] != '\0' ? image->name : "-",
                image->width, image->height, static_cast<unsigned long long>(hash));
    XFree(image);
    return 0;
}

bool HasTitle(Display* display, Window window, const char* title) {
    char* name = nullptr;
    const bool match = XFetchName(display, window, &name) != 0 && name != nullptr && std::strcmp(name, title) == 0;
    if (name != nullptr) {
        XFree(name);
    }
    return match;
}

bool Viewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// A viewable window of that title among the top-level windows and their
// children (a window manager's frames hold the clients).
bool TitledWindowShown(Display* display, Window window, const char* title, int depth) {
    if (depth > 0 && HasTitle(display, window, title) && Viewable(display, window)) {
        return true;
    }
    if (depth >= 2) {
        return false;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return false;
    }
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i) {
        found = TitledWindowShown(display, children[i], title, depth + 1);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }   // windows come and go while we look

int MapTime(Display* display, int seconds, const char* title, const char* file) {
    XSetErrorHandler(IgnoreErrors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    int watch = -1;
    std::string base;
    if (file != nullptr) {
        const std::string path = file;
        const std::size_t slash = path.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
        base = slash == std::string::npos ? path : path.substr(slash + 1);
        watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch < 0 || inotify_add_watch(watch, dir.c_str(), IN_MODIFY | IN_CREATE) < 0) {
            std::perror("x_probe: inotify");
            return 2;
        }
    }
    long long lastWrite = 0;
    const long long deadline = NowNs() + static_cast<long long>(seconds) * 1000000000LL;
    if (TitledWindowShown(display, root, title, 0)) {   // there already
        std::printf("%lld %lld\n", NowNs(), lastWrite);
        return 0;
    }
    for (;;) {
        if (NowNs() >= deadline) {
            return 1;
        }
        // It spins instead of sleeping in poll: waking a sleeping process
        // takes up to milliseconds on a virtual machine, and would be added
        // to either stamp.
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {watch, POLLIN, 0}};
        if (XPending(display) == 0 && poll(fds, watch >= 0 ? 2 : 1, 0) == 0) {
            continue;
        }
        // Events are stamped when they are read, before the look at a mapped
        // window (a few round trips), which so is not counted; events that
        // come in during that look get a later stamp on the next pass.
        const long long seen = NowNs();
        int fresh = XEventsQueued(display, QueuedAfterReading);
        if (watch >= 0 && (fds[1].revents & POLLIN) != 0) {
            alignas(inotify_event) char buffer[4096];
            ssize_t length;
            while ((length = read(watch, buffer, sizeof buffer)) > 0) {
                for (char* at = buffer; at < buffer + length;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(at);
                    if (event->len > 0 && base == event->name) {
                        lastWrite = seen;
                    }
                    at += sizeof(inotify_event) + event->len;
                }
            }
        }
        for (; fresh > 0; --fresh) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && TitledWindowShown(display, event.xmap.window, title, 1)) {
                std::printf("%lld %lld\n", seen, lastWrite);
                return 0;
            }
        }
    }
}

// The client answers on the root window (the window manager's contract):
// the same message with the root as its window.
int Ping(Display* display, Window client, int count, int limitMs) {
    XSetErrorHandler(IgnoreErrors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask | StructureNotifyMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    int unanswered = 0;
    for (int n = 1; n <= count; ++n) {
        const long long sent = NowNs();
        const long stamp = static_cast<long>(n);   // tells the answers apart
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = client;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping);
        event.xclient.data.l[1] = stamp;
        event.xclient.data.l[2] = static_cast<long>(client);
        XSendEvent(display, client, False, NoEventMask, &event);
        XFlush(display);
        bool answered = false;
        const long long deadline = sent + static_cast<long long>(limitMs) * 1000000LL;
        while (!answered) {
            const long long now = NowNs();
            if (now >= deadline) {
                break;
            }
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            if (XPending(display) == 0 && poll(&fd, 1, static_cast<int>((deadline - now) / 1000000LL) + 1) <= 0) {
                continue;
            }
            while (XPending(display) > 0) {
                XEvent reply;
                XNextEvent(display, &reply);
                if (reply.type == ClientMessage && reply.xclient.message_type == protocols &&
                    static_cast<Atom>(reply.xclient.data.l[0]) == ping && reply.xclient.data.l[1] == stamp &&
                    static_cast<Window>(reply.xclient.data.l[2]) == client) {
                    answered = true;
                }
            }
        }
        if (answered) {
            std::printf("ping %d answered in %lld ms\n", n, (NowNs() - sent) / 1000000LL);
        } else {
            std::printf("ping %d unanswered\n", n);
            ++unanswered;
        }
        std::fflush(stdout);
        const long long next = sent + 1000000000LL;
        while (NowNs() < next) {
            usleep(10000);
        }
    }
    return unanswered == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool cursor = argc == 2 && std::strcmp(argv[1], "cursor") == 0;
    const bool mapTime = (argc == 4 || argc == 5) && std::strcmp(argv[1], "map-time") == 0;
    const bool ping = argc == 5 && std::strcmp(argv[1], "ping") == 0;
    if (!cursor && !mapTime && !ping) {
        std::fprintf(stderr, "usage: x_probe cursor | x_probe map-time SECONDS TITLE [FILE] | "
                             "x_probe ping WINDOW COUNT LIMIT_MS\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x_probe: cannot open the display\n");
        return 2;
    }
    int status;
    if (ping) {
        status = Ping(display, static_cast<Window>(std::strtoul(argv[2], nullptr, 0)), std::atoi(argv[3]),
                      std::atoi(argv[4]));
    } else {
        status = cursor ? PrintCursor(display) : MapTime(display, std::atoi(argv[2]), argv[3], argc == 5 ? argv[4] : nullptr);
    }
    std::fflush(stdout);
    XCloseDisplay(display);
    return status;
}
