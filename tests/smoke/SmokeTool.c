/* The smoke test's stand-in for a person and a window manager on the X display: finds top-level
   windows by their titles, waiting a bounded time for them to appear or to go, types on the
   keyboard through the XTEST extension into the window that holds the keyboard focus, asks a
   window to close the way a window manager does (a WM_DELETE_WINDOW client message), and waits
   for a file to hold the bytes it should. Starting the program and judging it is the script's.

   vyn-smoke-tool wait TITLE SECONDS        exits 0 once a viewable window with that title exists
   vyn-smoke-tool gone TITLE SECONDS        exits 0 once no viewable window has that title
   vyn-smoke-tool focus TITLE SECONDS       gives the window the keyboard focus, as a window
                                            manager does when the window's dialog has gone
   vyn-smoke-tool keys TITLE SECONDS KEY..  once the window has the keyboard focus, presses each
                                            KEY: a key name (Tab, Return, y), "Shift+",
                                            "Control+" or "Alt+" before it for the key with
                                            those held, or "text:" and characters to type them
                                            one by one
   vyn-smoke-tool accept TITLE SECONDS      presses Return in the window and waits until it has
                                            gone; while a pop-up list (the name field's
                                            completions) shows over it, Return takes the
                                            offered entry first, so it is pressed again
   vyn-smoke-tool id TITLE                  prints the X id of the viewable window with that title
   vyn-smoke-tool close TITLE               exits 0 when the request was sent
   vyn-smoke-tool same FILE EXPECTED SECS   exits 0 once FILE holds exactly EXPECTED's bytes
   vyn-smoke-tool unopened FIFO             exits 0 when no process has the FIFO open for reading

   Every wait polls the observable state with a short pause between looks and gives up after its
   bound with a message that says what it last saw. */
#include "XWindowRequests.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Windows of the program come and go while the tree is searched; a request about a window that
   has just gone fails, and that only means it is not the one sought. */
static int IgnoreVanishedWindows(Display* display, XErrorEvent* error) {
    (void)display;
    if (error->error_code == BadWindow || error->error_code == BadMatch ||
        error->error_code == BadDrawable)
        return 0;
    fprintf(stderr, "X error %d (request %d)\n", error->error_code, error->request_code);
    return 0;
}

static int IsShown(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

/* Searches the tree below `parent` for a viewable window with the title; 0 when there is none.
   A program may keep hidden windows of the same title (a dialog shown before), so only a viewable
   one counts. */
static Window FindByTitle(Display* display, Window parent, const char* title, int depth) {
    Window root, up, *children = NULL;
    unsigned int count = 0;
    Window result = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && result == 0; ++i) {
        if (HasTitle(display, children[i], title) && IsShown(display, children[i])) {
            result = children[i];
        } else if (depth < 3) {
            result = FindByTitle(display, children[i], title, depth + 1);
        }
    }
    if (children != NULL)
        XFree(children);
    return result;
}

static Window FindWindow(Display* display, const char* title) {
    return FindByTitle(display, DefaultRootWindow(display), title, 0);
}

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

/* Polling for what another process does: a short pause between looks. */
static void PauseBetweenLooks(void) {
    struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, NULL);
}

static int WaitForWindow(Display* display, const char* title, double seconds) {
    double deadline = Now() + seconds;
    while (FindWindow(display, title) == 0) {
        if (Now() > deadline) {
            fprintf(stderr, "no window titled \"%s\" within %.0f s\n", title, seconds);
            return 1;
        }
        PauseBetweenLooks();
    }
    return 0;
}

static int WaitUntilGone(Display* display, const char* title, double seconds) {
    double deadline = Now() + seconds;
    while (FindWindow(display, title) != 0) {
        if (Now() > deadline) {
            fprintf(stderr, "the window titled \"%s\" still shows after %.0f s\n", title, seconds);
            return 1;
        }
        PauseBetweenLooks();
    }
    return 0;
}

/* Whether the keyboard focus lies in `window` itself or in a window inside it. */
static int HoldsFocus(Display* display, Window window) {
    Window focus;
    int revert;
    XGetInputFocus(display, &focus, &revert);
    while (focus != None && focus != PointerRoot) {
        if (focus == window)
            return 1;
        Window root, parent, *children = NULL;
        unsigned int count = 0;
        if (!XQueryTree(display, focus, &root, &parent, &children, &count))
            return 0;
        if (children != NULL)
            XFree(children);
        if (focus == root)
            return 0;
        focus = parent;
    }
    return 0;
}

/* Keys go wherever the focus is, so nothing is typed before the window holds it. */
static int WaitForFocus(Display* display, const char* title, double seconds) {
    double deadline = Now() + seconds;
    for (;;) {
        Window window = FindWindow(display, title);
        if (window != 0 && HoldsFocus(display, window))
            return 0;
        if (Now() > deadline) {
            Window focus;
            int revert;
            XGetInputFocus(display, &focus, &revert);
            fprintf(stderr, "the window titled \"%s\" %s within %.0f s (focus on 0x%lx)\n", title,
                    window == 0 ? "did not show" : "did not get the keyboard focus", seconds,
                    (unsigned long)focus);
            return 1;
        }
        PauseBetweenLooks();
    }
}

/* What a window manager does when a dialog has gone: it gives the keyboard focus back to the
   window that the dialog belonged to. With no window manager on the private display the focus
   would stay on the root window. */
static int GiveFocus(Display* display, const char* title, double seconds) {
    if (WaitForWindow(display, title, seconds) != 0)
        return 1;
    XSetInputFocus(display, FindWindow(display, title), RevertToParent, CurrentTime);
    XSync(display, False);
    return WaitForFocus(display, title, seconds);
}

static void SendKey(Display* display, KeyCode code, Bool press) {
    XTestFakeKeyEvent(display, code, press, CurrentTime);
}

/* Modifier keys held around a key: "Shift+", "Control+" and "Alt+" before its name. */
enum { kShift = 1, kControl = 2, kAlt = 4 };

static void SendModifiers(Display* display, int modifiers, Bool press) {
    static const struct {
        int bit;
        KeySym symbol;
    } keys[] = {{kShift, XK_Shift_L}, {kControl, XK_Control_L}, {kAlt, XK_Alt_L}};
    for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i) {
        if (modifiers & keys[i].bit)
            SendKey(display, XKeysymToKeycode(display, keys[i].symbol), press);
    }
}

/* Presses and releases the key that gives `symbol` with `modifiers` held, Shift added when the
   keymap has the symbol on the shifted level. */
static int PressKey(Display* display, KeySym symbol, int modifiers) {
    KeyCode code = XKeysymToKeycode(display, symbol);
    if (code == 0) {
        fprintf(stderr, "no key gives the symbol 0x%lx\n", (unsigned long)symbol);
        return 1;
    }
    if (XkbKeycodeToKeysym(display, code, 0, 0) != symbol &&
        XkbKeycodeToKeysym(display, code, 0, 1) == symbol)
        modifiers |= kShift;
    SendModifiers(display, modifiers, True);
    SendKey(display, code, True);
    SendKey(display, code, False);
    SendModifiers(display, modifiers, False);
    XSync(display, False);
    return 0;
}

/* One argument of `keys`: "Tab", "Shift+Tab", "Alt+n", "Control+a", "Return", "y", or
   "text:/tmp/a.c". */
static int PressKeys(Display* display, const char* key) {
    if (strncmp(key, "text:", 5) == 0) {
        for (const char* c = key + 5; *c != '\0'; ++c) {
            if ((unsigned char)*c < 0x20 || (unsigned char)*c > 0x7e) {
                fprintf(stderr, "cannot type the byte 0x%02x\n", (unsigned char)*c);
                return 1;
            }
            /* Printable ASCII characters are their own key symbols. */
            if (PressKey(display, (KeySym)(unsigned char)*c, 0) != 0)
                return 1;
        }
        return 0;
    }
    static const struct {
        const char* prefix;
        int bit;
    } prefixes[] = {{"Shift+", kShift}, {"Control+", kControl}, {"Alt+", kAlt}};
    int modifiers = 0;
    for (int found = 1; found;) {
        found = 0;
        for (size_t i = 0; i < sizeof prefixes / sizeof prefixes[0]; ++i) {
            size_t length = strlen(prefixes[i].prefix);
            if (strncmp(key, prefixes[i].prefix, length) == 0) {
                modifiers |= prefixes[i].bit;
                key += length;
                found = 1;
            }
        }
    }
    KeySym symbol = XStringToKeysym(key);
    if (symbol == NoSymbol) {
        fprintf(stderr, "unknown key \"%s\"\n", key);
        return 1;
    }
    return PressKey(display, symbol, modifiers);
}

static int TypeInto(Display* display, const char* title, double seconds, int count, char** keys) {
    int event, error, major, minor;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        fprintf(stderr, "the X server has no XTEST extension\n");
        return 2;
    }
    if (WaitForFocus(display, title, seconds) != 0)
        return 1;
    for (int i = 0; i < count; ++i) {
        if (PressKeys(display, keys[i]) != 0)
            return 1;
    }
    return 0;
}

/* Whether a pop-up shows: a viewable top-level window that the window manager is told to leave
   alone (override-redirect), as a completion list or a menu is. While one shows it holds the
   keyboard, and Return goes to it. */
static int PopupShown(Display* display) {
    Window root, up, *children = NULL;
    unsigned int count = 0;
    int shown = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &up, &children, &count))
        return 0;
    for (unsigned int i = 0; i < count && !shown; ++i) {
        XWindowAttributes attributes;
        shown = XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable && attributes.override_redirect;
    }
    if (children != NULL)
        XFree(children);
    return shown;
}

/* A person presses Enter to accept a dialog; when the name field's completion list popped up
   meanwhile, that Enter only took the offered entry, and the person presses Enter once more. The
   list appears when the dialog's folder listing arrives, which is sooner or later than the typing
   depending on the machine's load. */
static int Accept(Display* display, const char* title, double seconds) {
    double deadline = Now() + seconds;
    if (TypeInto(display, title, seconds, 1, (char*[]){"Return"}) != 0)
        return 1;
    while (FindWindow(display, title) != 0) {
        if (Now() > deadline) {
            fprintf(stderr, "the window titled \"%s\" still shows after %.0f s%s\n", title,
                    seconds, PopupShown(display) ? ", a pop-up over it" : "");
            return 1;
        }
        if (PopupShown(display)) {
            if (PressKeys(display, "Return") != 0)
                return 1;
            /* One Enter for one list: the next look waits until this one has closed. */
            while (PopupShown(display) && Now() <= deadline)
                PauseBetweenLooks();
        }
        PauseBetweenLooks();
    }
    return 0;
}

static int PrintId(Display* display, const char* title) {
    Window window = FindWindow(display, title);
    if (window == 0) {
        fprintf(stderr, "no window titled \"%s\"\n", title);
        return 1;
    }
    printf("0x%lx\n", (unsigned long)window);
    return 0;
}

static int AskToClose(Display* display, const char* title) {
    Window window = FindWindow(display, title);
    if (window == 0) {
        fprintf(stderr, "no window titled \"%s\"\n", title);
        return 1;
    }
    SendDeleteRequest(display, window);
    return 0;
}

/* The whole content of a file, or NULL with *size 0 when it cannot be read. */
static char* ReadWhole(const char* path, long* size) {
    *size = 0;
    FILE* file = fopen(path, "rb");
    if (file == NULL)
        return NULL;
    char* data = NULL;
    long length = 0;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) {
        char* grown = realloc(data, (size_t)length + got);
        if (grown == NULL) {
            free(data);
            fclose(file);
            return NULL;
        }
        data = grown;
        memcpy(data + length, chunk, got);
        length += (long)got;
    }
    fclose(file);
    *size = length;
    return data != NULL ? data : malloc(1);
}

static int HoldsSameBytes(const char* path, const char* expectedPath) {
    long size, expectedSize;
    char* data = ReadWhole(path, &size);
    char* expected = ReadWhole(expectedPath, &expectedSize);
    int same = data != NULL && expected != NULL && size == expectedSize &&
               memcmp(data, expected, (size_t)size) == 0;
    free(data);
    free(expected);
    return same;
}

static int WaitForSameBytes(const char* path, const char* expectedPath, double seconds) {
    double deadline = Now() + seconds;
    while (!HoldsSameBytes(path, expectedPath)) {
        if (Now() > deadline) {
            fprintf(stderr, "%s does not hold the bytes of %s after %.0f s\n", path, expectedPath,
                    seconds);
            return 1;
        }
        PauseBetweenLooks();
    }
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
        fprintf(stderr,
                "usage: %s wait TITLE SECONDS | gone TITLE SECONDS | keys TITLE SECONDS KEY... |"
                " accept TITLE SECONDS | focus TITLE SECONDS | id TITLE | close TITLE | same FILE EXPECTED SECONDS | "
                "unopened FIFO\n",
                argv[0]);
        return 2;
    }
    if (strcmp(argv[1], "unopened") == 0)
        return NobodyReads(argv[2]);
    if (strcmp(argv[1], "same") == 0 && argc >= 5)
        return WaitForSameBytes(argv[2], argv[3], atof(argv[4]));
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreVanishedWindows);
    int result = 2;
    if (strcmp(argv[1], "wait") == 0 && argc >= 4) {
        result = WaitForWindow(display, argv[2], atof(argv[3]));
    } else if (strcmp(argv[1], "gone") == 0 && argc >= 4) {
        result = WaitUntilGone(display, argv[2], atof(argv[3]));
    } else if (strcmp(argv[1], "focus") == 0 && argc >= 4) {
        result = GiveFocus(display, argv[2], atof(argv[3]));
    } else if (strcmp(argv[1], "keys") == 0 && argc >= 5) {
        result = TypeInto(display, argv[2], atof(argv[3]), argc - 4, argv + 4);
    } else if (strcmp(argv[1], "accept") == 0 && argc >= 4) {
        result = Accept(display, argv[2], atof(argv[3]));
    } else if (strcmp(argv[1], "id") == 0) {
        result = PrintId(display, argv[2]);
    } else if (strcmp(argv[1], "close") == 0) {
        result = AskToClose(display, argv[2]);
    } else {
        fprintf(stderr, "unknown command or missing arguments: %s\n", argv[1]);
    }
    XCloseDisplay(display);
    return result;
}
