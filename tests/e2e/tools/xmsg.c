/* Sends the client messages a user's window manager actions would send, which xdotool cannot:
 *   xmsg close <window>                         _NET_CLOSE_WINDOW to the root (the WM asks the
 *                                               client to close with WM_DELETE_WINDOW)
 *   xmsg delete <window>                        WM_DELETE_WINDOW straight to the client
 *   xmsg state <window> add|remove|toggle <atom> [<atom>]   _NET_WM_STATE request
 * The display comes from $DISPLAY. Exit status 0 once the message is flushed. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int usage(void) {
    fprintf(stderr,
            "usage: xmsg close|delete <window> | xmsg state <window> add|remove|toggle <atom> [<atom>]\n");
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 3)
        return usage();
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "xmsg: cannot open display\n");
        return 1;
    }
    Window win = (Window)strtoul(argv[2], NULL, 0);
    Window root = DefaultRootWindow(dpy);
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.format = 32;
    long mask = SubstructureRedirectMask | SubstructureNotifyMask;
    Window target = root;

    if (strcmp(argv[1], "close") == 0) {
        ev.xclient.message_type = XInternAtom(dpy, "_NET_CLOSE_WINDOW", False);
        ev.xclient.data.l[0] = CurrentTime;
        ev.xclient.data.l[1] = 2; /* from a pager or user action */
    } else if (strcmp(argv[1], "delete") == 0) {
        ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
        ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
        ev.xclient.data.l[1] = CurrentTime;
        target = win;
        mask = NoEventMask;
    } else if (strcmp(argv[1], "state") == 0 && argc >= 5) {
        long action;
        if (strcmp(argv[3], "remove") == 0)
            action = 0;
        else if (strcmp(argv[3], "add") == 0)
            action = 1;
        else if (strcmp(argv[3], "toggle") == 0)
            action = 2;
        else
            return usage();
        ev.xclient.message_type = XInternAtom(dpy, "_NET_WM_STATE", False);
        ev.xclient.data.l[0] = action;
        ev.xclient.data.l[1] = (long)XInternAtom(dpy, argv[4], False);
        ev.xclient.data.l[2] = argc >= 6 ? (long)XInternAtom(dpy, argv[5], False) : 0;
        ev.xclient.data.l[3] = 2;
    } else {
        return usage();
    }
    if (!XSendEvent(dpy, target, False, mask, &ev)) {
        fprintf(stderr, "xmsg: XSendEvent failed\n");
        return 1;
    }
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return 0;
}
