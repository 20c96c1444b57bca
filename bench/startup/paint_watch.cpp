// Starts a program and watches the X display for its window: reports when the window is first
// viewable and when its content is first more than a single flat colour (the first painted page).
// The program is not changed or instrumented; the watcher only reads the window's pixels.
//
//   quib_bench_paint_watch --title T [--timeout-ms N] [--interval-ms N] -- program [args...]
//
// Prints one JSON object per line on stdout, times in milliseconds since just before the exec:
//   {"event":"started","pid":P}
//   {"event":"mapped","ms":M,"window":W,"width":X,"height":Y}
//   {"event":"painted","ms":M,"polls":N,"cpu":{"comm":ms,...}}      or {"event":"timeout","ms":M}
//   {"event":"exited","status":S}             when the program ends before it is told to
// Then it keeps the program running until it gets SIGTERM or SIGINT, ends the program (SIGTERM,
// then SIGKILL after 5 s) and exits. A window counts as the program's when its title is exactly T and
// its _NET_WM_PID, when set, is the program's pid. "cpu" is the processor time (user and system)
// that the program and each of its descendants had used when the page was seen painted, summed by
// process name: unlike the times, it hardly depends on what else the machine is doing.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <map>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t stop_requested = 0;
bool x_error = false;

void on_signal(int) {
    stop_requested = 1;
}

int on_x_error(Display*, XErrorEvent*) {
    // The window may go away or change between listing and reading it; that poll is skipped.
    x_error = true;
    return 0;
}

double now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

[[noreturn]] void usage(const char* message) {
    std::fprintf(stderr, "quib_bench_paint_watch: %s\n", message);
    std::exit(2);
}

std::optional<std::string> text_property(Display* d, Window w, Atom property, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actual, &format, &count, &after, &data) !=
            Success ||
        actual == None || data == nullptr) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    std::string out(reinterpret_cast<char*>(data), count);
    XFree(data);
    return out;
}

std::optional<unsigned long> cardinal_property(Display* d, Window w, Atom property) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 1, False, XA_CARDINAL, &actual, &format, &count, &after,
                           &data) != Success ||
        actual != XA_CARDINAL || count != 1 || data == nullptr) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    const unsigned long v = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
    return v;
}

std::vector<Window> client_list(Display* d, Atom list) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Window> out;
    if (XGetWindowProperty(d, DefaultRootWindow(d), list, 0, 65536, False, XA_WINDOW, &actual, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        auto* ids = reinterpret_cast<Window*>(data);
        out.assign(ids, ids + count);
    }
    if (data)
        XFree(data);
    return out;
}

struct Atoms {
    Atom client_list, net_wm_name, utf8, net_wm_pid;
};

// The program's viewable top-level window, or 0.
Window find_window(Display* d, const Atoms& a, const std::string& title, pid_t pid) {
    for (Window w : client_list(d, a.client_list)) {
        x_error = false;
        auto name = text_property(d, w, a.net_wm_name, a.utf8);
        if (!name)
            name = text_property(d, w, XA_WM_NAME, XA_STRING);
        if (x_error || !name || *name != title)
            continue;
        if (auto owner = cardinal_property(d, w, a.net_wm_pid);
            owner && *owner != static_cast<unsigned long>(pid))
            continue;
        XWindowAttributes attrs{};
        if (!XGetWindowAttributes(d, w, &attrs) || x_error || attrs.map_state != IsViewable)
            continue;
        return w;
    }
    return 0;
}

// Whether the window's content has more than one colour; nullopt when it could not be read.
std::optional<bool> has_content(Display* d, Window w, int& width, int& height) {
    XWindowAttributes attrs{};
    x_error = false;
    if (!XGetWindowAttributes(d, w, &attrs) || x_error || attrs.map_state != IsViewable)
        return std::nullopt;
    width = attrs.width;
    height = attrs.height;
    XImage* image = XGetImage(d, w, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    XSync(d, False);
    if (!image || x_error) {
        if (image)
            XDestroyImage(image);
        return std::nullopt;
    }
    const unsigned long first = XGetPixel(image, 0, 0);
    bool varied = false;
    if (image->bits_per_pixel == 32) {
        // The common case, read directly: XGetPixel per pixel is slow enough to blur the timing.
        for (int y = 0; y < image->height && !varied; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
            for (int x = 0; x < image->width; ++x)
                if ((row[x] & 0xFFFFFF) != (first & 0xFFFFFF)) {
                    varied = true;
                    break;
                }
        }
    } else {
        for (int y = 0; y < image->height && !varied; ++y)
            for (int x = 0; x < image->width; ++x)
                if (XGetPixel(image, x, y) != first) {
                    varied = true;
                    break;
                }
    }
    XDestroyImage(image);
    return varied;
}

struct ProcStat {
    pid_t ppid = 0;
    std::string comm;
    double cpu_ms = 0;
};

std::optional<ProcStat> proc_stat(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = std::fopen(path, "r");
    if (!f)
        return std::nullopt;
    char text[1024];
    const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    // The name may hold spaces and parentheses; the fields after it start at the last ')'.
    char* open = std::strchr(text, '(');
    char* close = std::strrchr(text, ')');
    if (!open || !close || close < open)
        return std::nullopt;
    ProcStat out;
    out.comm.assign(open + 1, close);
    char state = 0;
    int ppid = 0;
    unsigned long utime = 0, stime = 0;
    if (std::sscanf(close + 2, "%c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &state, &ppid, &utime,
                    &stime) != 4)
        return std::nullopt;
    out.ppid = ppid;
    out.cpu_ms = 1000.0 * static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return out;
}

// {"comm":ms,...} over the process and all its descendants.
std::string cpu_of_tree(pid_t root) {
    std::map<pid_t, ProcStat> table;
    if (DIR* dir = opendir("/proc")) {
        while (dirent* e = readdir(dir)) {
            char* end = nullptr;
            const long pid = std::strtol(e->d_name, &end, 10);
            if (pid <= 0 || *end)
                continue;
            if (auto s = proc_stat(static_cast<pid_t>(pid)))
                table.emplace(static_cast<pid_t>(pid), std::move(*s));
        }
        closedir(dir);
    }
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const auto& [pid, s] : table)
            if (s.ppid == tree[i])
                tree.push_back(pid);
    std::map<std::string, double> by_name;
    for (pid_t pid : tree)
        if (auto it = table.find(pid); it != table.end())
            by_name[it->second.comm] += it->second.cpu_ms;
    std::string out = "{";
    for (const auto& [name, ms] : by_name) {
        if (out.size() > 1)
            out += ',';
        std::string quoted;
        for (char c : name)
            if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20)
                quoted += c;
        char value[32];
        std::snprintf(value, sizeof value, "%.0f", ms);
        out += '"' + quoted + "\":" + value;
    }
    return out + "}";
}

void end_child(pid_t pid) {
    kill(pid, SIGTERM);
    const double deadline = now_ms() + 5000;
    while (now_ms() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(10'000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv) {
    std::string title;
    double timeout_ms = 30'000;
    int interval_ms = 5;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc)
            usage(("missing value after " + arg).c_str());
        if (arg == "--title")
            title = argv[++i];
        else if (arg == "--timeout-ms")
            timeout_ms = std::atof(argv[++i]);
        else if (arg == "--interval-ms")
            interval_ms = std::atoi(argv[++i]);
        else
            usage(("unknown argument " + arg).c_str());
    }
    if (title.empty() || i >= argc)
        usage("usage: --title T [--timeout-ms N] [--interval-ms N] -- program [args...]");

    Display* d = XOpenDisplay(nullptr);
    if (!d)
        usage("cannot open the display");
    XSetErrorHandler(on_x_error);
    const Atoms atoms{XInternAtom(d, "_NET_CLIENT_LIST", False), XInternAtom(d, "_NET_WM_NAME", False),
                      XInternAtom(d, "UTF8_STRING", False), XInternAtom(d, "_NET_WM_PID", False)};

    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    std::fflush(stdout);
    const pid_t parent = getpid();
    const double t0 = now_ms();
    const pid_t pid = fork();
    if (pid < 0)
        usage("fork failed");
    if (pid == 0) {
        // The program must not outlive the watcher.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        execvp(argv[i], argv + i);
        std::fprintf(stderr, "quib_bench_paint_watch: cannot run %s: %s\n", argv[i], std::strerror(errno));
        _exit(127);
    }
    std::printf("{\"event\":\"started\",\"pid\":%d}\n", pid);
    std::fflush(stdout);

    bool mapped = false, done = false, exited = false;
    Window window = 0;
    long polls = 0;
    while (!stop_requested && !done) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::printf("{\"event\":\"exited\",\"status\":%d}\n", status);
            std::fflush(stdout);
            exited = true;
            break;
        }
        const double t = now_ms() - t0;
        if (t > timeout_ms) {
            std::printf("{\"event\":\"timeout\",\"ms\":%.1f,\"mapped\":%s}\n", t, mapped ? "true" : "false");
            std::fflush(stdout);
            break;
        }
        if (!mapped) {
            window = find_window(d, atoms, title, pid);
            if (window) {
                mapped = true;
                XWindowAttributes attrs{};
                XGetWindowAttributes(d, window, &attrs);
                std::printf("{\"event\":\"mapped\",\"ms\":%.1f,\"window\":%lu,\"width\":%d,\"height\":%d}\n",
                            now_ms() - t0, window, attrs.width, attrs.height);
                std::fflush(stdout);
            }
        }
        if (mapped) {
            int width = 0, height = 0;
            ++polls;
            auto content = has_content(d, window, width, height);
            if (content && *content) {
                // The time the grab started would flatter neither side; the time it was seen is used.
                const double seen = now_ms() - t0;
                std::printf("{\"event\":\"painted\",\"ms\":%.1f,\"polls\":%ld,\"cpu\":%s}\n", seen, polls,
                            cpu_of_tree(pid).c_str());
                std::fflush(stdout);
                done = true;
                break;
            }
            if (!content)
                mapped = false; // gone or unmapped again: look for it anew
        }
        usleep(static_cast<useconds_t>(interval_ms) * 1000);
    }

    while (!stop_requested && !exited) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::printf("{\"event\":\"exited\",\"status\":%d}\n", status);
            std::fflush(stdout);
            exited = true;
            break;
        }
        usleep(20'000);
    }
    if (!exited)
        end_child(pid);
    XCloseDisplay(d);
    return 0;
}
