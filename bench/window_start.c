/* Time from a program's start to its window on screen: on the X display (a private Xvfb in the
   bench script, with no window manager), listens for top-level windows being mapped, starts the
   program, and stops the clock at the map of the first window with the given title. Then asks the
   window to close the way a window manager does and waits for the program's end. Repeats, and
   prints each time and the median as "name value" lines. Building the display is the script's.

   window_start TITLE RUNS PROGRAM [ARGS...] */
#include "XWindowRequests.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

/* The seconds from the start to the map of the window, or a negative number on failure. */
static double TimeOneStart(Display* display, const char* title, char** program) {
    const double limit = 30;
    XSync(display, False);
    const double start = Now();
    pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        execvp(program[0], program);
        _exit(127);
    }
    double shown = -1;
    Window window = 0;
    struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
    while (window == 0 && Now() - start < limit) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && window == 0 &&
                HasTitle(display, event.xmap.window, title)) {
                shown = Now() - start;
                window = event.xmap.window;
            }
        }
        if (window == 0)
            poll(&connection, 1, 100);
    }
    int status = 0;
    if (window != 0) {
        SendDeleteRequest(display, window);
    } else {
        kill(child, SIGKILL);
    }
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "window_start: the program ended with status %d\n", status);
        return -1;
    }
    return shown;
}

static int Ascending(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: window_start TITLE RUNS PROGRAM [ARGS...]\n");
        return 2;
    }
    const char* title = argv[1];
    int runs = atoi(argv[2]);
    if (runs < 1 || runs > 50)
        runs = 5;
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "window_start: cannot open the display\n");
        return 2;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    double times[50];
    for (int i = 0; i < runs; ++i) {
        times[i] = TimeOneStart(display, title, argv + 3);
        if (times[i] < 0) {
            fprintf(stderr, "window_start: no window titled \"%s\" in run %d\n", title, i + 1);
            return 1;
        }
        printf("start_run_%d_s %.6f\n", i + 1, times[i]);
    }
    printf("start_first_s %.6f\n", times[0]);
    qsort(times, (size_t)runs, sizeof times[0], Ascending);
    printf("start_median_s %.6f\n", times[runs / 2]);
    XCloseDisplay(display);
    return 0;
}
