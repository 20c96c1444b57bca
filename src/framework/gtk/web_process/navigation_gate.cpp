// The web-process extension: loaded by every web process of the program, it asks the program's
// navigation gate (../navigation_gate.cpp) about each document request of a main frame before the
// request leaves, and sends the request nowhere when the program refuses the address. Requests of
// embedded frames and subresources are never asked about: frames of other origins must keep loading.
//
// WebKit tells the extension nothing about which frame a request is for; but a main frame's
// provisional load moves the page's address (notify::uri) before its document request is sent, and
// a redirect of that request comes back with the response to the request before it. Both are
// followed per page.
//
// A main frame's about:srcdoc load sends no request (the document is the empty one of an embedded
// frame's attribute): it is asked about when announced, and stopped unless the program allows it.
//
// This runs on the web process's main thread, which waits for the answer: the program answers on
// its main loop, and a gate that is gone or slow lets the request go (the program then decides at the
// response, as it does without the extension).
#include "framework/gtk/navigation_gate_wire.hpp"
#include "framework/gtk/web_process/gate_client.hpp"

#include <memory>
#include <string>
#include <webkit2/webkit-web-extension.h>

namespace {

namespace wire = quib::fw::gtk::navigation_gate;

std::unique_ptr<wire::GateClient> gate;

// What the page's main frame is loading: the address its provisional load moved to, not yet
// requested, and the address of its document request in flight.
struct MainFrameLoad {
    std::string announced;
    std::string requested;
};

MainFrameLoad& load_of(WebKitWebPage* page) {
    auto* load = static_cast<MainFrameLoad*>(g_object_get_data(G_OBJECT(page), "quib-main-frame-load"));
    if (!load) {
        load = new MainFrameLoad;
        g_object_set_data_full(G_OBJECT(page), "quib-main-frame-load", load,
                               [](gpointer p) { delete static_cast<MainFrameLoad*>(p); });
    }
    return *load;
}

// The page's main frame, as its window objects are made.
void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (webkit_frame_is_main_frame(frame))
        g_object_set_data_full(G_OBJECT(page), "quib-main-frame", g_object_ref(frame), g_object_unref);
}

// Stops the main frame's provisional load, in a script world of our own that the page's scripts
// cannot change.
void stop_main_frame_load(WebKitWebPage* page) {
    static WebKitScriptWorld* const world = webkit_script_world_new();
    auto* frame = static_cast<WebKitFrame*>(g_object_get_data(G_OBJECT(page), "quib-main-frame"));
    if (!frame)
        return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    g_object_unref(jsc_context_evaluate(context, "window.stop()", -1));
    g_object_unref(context);
}

void on_uri_changed(WebKitWebPage* page, GParamSpec*, gpointer) {
    const char* uri = webkit_web_page_get_uri(page);
    load_of(page).announced = uri ? uri : "";
    if (!uri || g_ascii_strcasecmp(uri, "about:srcdoc") != 0)
        return;
    // Nothing else decides it: without an answer it is stopped too.
    const auto allowed = gate ? gate->ask(webkit_web_page_get_id(page), uri) : std::nullopt;
    if (!allowed || !*allowed) {
        load_of(page).announced.clear();
        stop_main_frame_load(page);
    }
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected,
                         gpointer) {
    const char* uri = webkit_uri_request_get_uri(request);
    if (!uri)
        return FALSE;
    MainFrameLoad& load = load_of(page);
    bool main_document = false;
    if (redirected) {
        const char* from = webkit_uri_response_get_uri(redirected);
        main_document = from && !load.requested.empty() && load.requested == from;
    } else {
        main_document = !load.announced.empty() && load.announced == uri;
    }
    if (!main_document)
        return FALSE;
    load.announced.clear();
    load.requested = uri;
    if (const auto allowed = gate ? gate->ask(webkit_web_page_get_id(page), uri) : std::nullopt;
        allowed && !*allowed)
        webkit_uri_request_set_uri(request, std::string(wire::refused_address).c_str());
    return FALSE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "notify::uri", G_CALLBACK(on_uri_changed), nullptr);
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data) {
    auto* init = const_cast<GVariant*>(data);
    if (init && g_variant_is_of_type(init, G_VARIANT_TYPE(std::string(wire::init_data_type).c_str()))) {
        const char* socket = nullptr;
        const char* secret = nullptr;
        g_variant_get(init, "(&s&s)", &socket, &secret);
        gate = std::make_unique<wire::GateClient>(socket, secret);
    }
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
}
