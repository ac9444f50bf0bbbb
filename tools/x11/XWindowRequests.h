/* What the X tools of the smoke tests and the start-up benchmark both ask of a window: whether it
 * carries a title, and to close the way a window manager asks (WM_DELETE_WINDOW). Xlib only. */
#pragma once

#include <X11/Xlib.h>
#include <string.h>

/* True when the window's title (_NET_WM_NAME, else WM_NAME) is exactly `title`. */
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

/* Asks the window to close, as a window manager does when its close button is pressed. */
static void SendDeleteRequest(Display* display, Window window) {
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
}
