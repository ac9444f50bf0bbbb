/* The smoke test's window-manager stand-in: finds a top-level window by its title on the X
   display, waiting a bounded time for it to appear, and asks it to close the way a window manager
   does (a WM_DELETE_WINDOW client message). Starting and judging the program is the script's.

   vyn-smoke-tool wait TITLE SECONDS    exits 0 once a viewable window with that title exists
   vyn-smoke-tool close TITLE           exits 0 when the request was sent
   vyn-smoke-tool unopened FIFO         exits 0 when no process has the FIFO open for reading */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int HasTitle(Display* display, Window window, const char* title) {
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    int found = 0;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data != NULL) {
        found = strcmp((const char*)data, title) == 0;
        XFree(data);
        if (found)
            return 1;
    }
    char* name = NULL;
    if (XFetchName(display, window, &name) && name != NULL) {
        found = strcmp(name, title) == 0;
        XFree(name);
    }
    return found;
}

/* Searches the tree below `parent`; 0 when no window has the title. */
static Window FindByTitle(Display* display, Window parent, const char* title, int depth) {
    Window root, up, *children = NULL;
    unsigned int count = 0;
    Window result = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && result == 0; ++i) {
        if (HasTitle(display, children[i], title)) {
            result = children[i];
        } else if (depth < 3) {
            result = FindByTitle(display, children[i], title, depth + 1);
        }
    }
    if (children != NULL)
        XFree(children);
    return result;
}

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static int WaitForWindow(Display* display, const char* title, double seconds) {
    double deadline = Now() + seconds;
    for (;;) {
        Window window = FindByTitle(display, DefaultRootWindow(display), title, 0);
        if (window != 0) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, window, &attributes) &&
                attributes.map_state == IsViewable) {
                return 0;
            }
        }
        if (Now() > deadline) {
            fprintf(stderr, "no window titled \"%s\" within %.0f s\n", title, seconds);
            return 1;
        }
        /* Polling for a window that another process maps: a short pause between looks. */
        struct timespec pause = {0, 50 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
}

static int AskToClose(Display* display, const char* title) {
    Window window = FindByTitle(display, DefaultRootWindow(display), title, 0);
    if (window == 0) {
        fprintf(stderr, "no window titled \"%s\"\n", title);
        return 1;
    }
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    return 0;
}

/* A FIFO that nobody reads refuses a writer that will not wait: the program never opened it. */
static int NobodyReads(const char* fifo) {
    int fd = open(fifo, O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
        close(fd);
        fprintf(stderr, "%s is open for reading\n", fifo);
        return 1;
    }
    if (errno != ENXIO) {
        perror(fifo);
        return 2;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s wait TITLE SECONDS | close TITLE | unopened FIFO\n", argv[0]);
        return 2;
    }
    if (strcmp(argv[1], "unopened") == 0)
        return NobodyReads(argv[2]);
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    int result = 2;
    if (strcmp(argv[1], "wait") == 0 && argc >= 4) {
        result = WaitForWindow(display, argv[2], atof(argv[3]));
    } else if (strcmp(argv[1], "close") == 0) {
        result = AskToClose(display, argv[2]);
    }
    XCloseDisplay(display);
    return result;
}
