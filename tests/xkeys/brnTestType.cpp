// Types text into the window of the player that runs this program: the
// window system's key presses, the only source of SDL's text events (a
// script's pushed key events carry no text). The end-to-end tests' game
// scripts run it with os.execute; it finds its window as the one whose
// _NET_WM_PID is the nearest ancestor process that has one.
//
//   brn-test-type TEXT     exit status 0 once every character was sent
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

long parentOf(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    char state = 0;
    long ppid = -1;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) != 2)
        return -1;
    return ppid;
}

long windowPid(Display* d, Window w) {
    static const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
    if (pidAtom == None)
        return -1;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return pid;
}

void collect(Display* d, Window w, std::vector<Window>& out) {
    out.push_back(w);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n))
        return;
    for (unsigned int i = 0; i < n; ++i)
        collect(d, children[i], out);
    if (children)
        XFree(children);
}

bool sendKey(Display* d, Window w, char c) {
    const KeySym sym = static_cast<KeySym>(static_cast<unsigned char>(c));  // Latin-1 keysyms are the codes
    const KeyCode code = XKeysymToKeycode(d, sym);
    if (code == 0)
        return false;
    const unsigned int state = XkbKeycodeToKeysym(d, code, 0, 0) == sym ? 0 : ShiftMask;
    XKeyEvent e{};
    e.display = d;
    e.window = w;
    e.root = DefaultRootWindow(d);
    e.subwindow = None;
    e.time = CurrentTime;
    e.x = e.y = e.x_root = e.y_root = 1;
    e.state = state;
    e.keycode = code;
    e.same_screen = True;
    for (int type : {KeyPress, KeyRelease}) {
        e.type = type;
        if (!XSendEvent(d, w, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&e)))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brn-test-type TEXT\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "brn-test-type: no display\n");
        return 1;
    }
    std::vector<Window> windows;
    collect(d, DefaultRootWindow(d), windows);
    Window target = None;
    for (long pid = getppid(); pid > 1 && target == None; pid = parentOf(pid))
        for (Window w : windows)
            if (windowPid(d, w) == pid) {
                target = w;
                break;
            }
    if (target == None) {
        std::fprintf(stderr, "brn-test-type: no window of an ancestor process\n");
        XCloseDisplay(d);
        return 1;
    }
    bool ok = true;
    for (const char* c = argv[1]; *c && ok; ++c)
        ok = sendKey(d, target, *c);
    XSync(d, False);
    XCloseDisplay(d);
    if (!ok)
        std::fprintf(stderr, "brn-test-type: a character has no key\n");
    return ok ? 0 : 1;
}
