// The baseline of the start-up benchmark: one GtkWindow with one WebKitWebView on a page, nothing
// else. It takes what changes what the page does or how it is drawn from the program (inner size,
// background colour, user agent) and nothing that is the program's own work (local server, relay,
// page bridge, window management).
//
//   quib_bench_bare_view --title T --url U [--user-agent UA] [--width W --height H]
//                        [--background RRGGBB]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtk/gtk.h>
#include <string>
#include <webkit2/webkit2.h>

namespace {

struct Options {
    std::string title = "quib-bench-bare-view";
    std::string url = "http://localhost:3018/library";
    std::string user_agent;
    int width = 1360;
    int height = 880;
    std::string background = "120B1E";
};

[[noreturn]] void usage(const char* message) {
    std::fprintf(stderr, "quib_bench_bare_view: %s\n", message);
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage(("missing value after " + arg).c_str());
            return argv[++i];
        };
        if (arg == "--title")
            o.title = value();
        else if (arg == "--url")
            o.url = value();
        else if (arg == "--user-agent")
            o.user_agent = value();
        else if (arg == "--width")
            o.width = std::atoi(value().c_str());
        else if (arg == "--height")
            o.height = std::atoi(value().c_str());
        else if (arg == "--background")
            o.background = value();
        else
            usage(("unknown argument " + arg).c_str());
    }
    if (o.width <= 0 || o.height <= 0)
        usage("size must be positive");
    if (o.background.size() != 6)
        usage("--background takes RRGGBB");
    return o;
}

GdkRGBA rgba(const std::string& hex) {
    const unsigned long v = std::strtoul(hex.c_str(), nullptr, 16);
    return GdkRGBA{((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0, 1.0};
}

} // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    const Options o = parse(argc, argv);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), o.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), o.width, o.height);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* view = webkit_web_view_new();
    if (!o.user_agent.empty())
        webkit_settings_set_user_agent(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                       o.user_agent.c_str());
    const GdkRGBA background = rgba(o.background);
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
    gtk_container_add(GTK_CONTAINER(window), view);

    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), o.url.c_str());
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
