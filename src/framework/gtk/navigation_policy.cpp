// The navigation policy of GTK windows: which top-level addresses a window shows, and what happens to
// the addresses it refuses and to the pages' requests for new windows.
#include "framework/gtk/navigation_gate_wire.hpp"
#include "framework/gtk/window_parts.hpp"

namespace quib::fw::gtk {
namespace {

// Schemes that WebKit loads into a frame and that therefore produce a response.
bool produces_response(const char* uri) {
    const char* scheme = g_uri_peek_scheme(uri);
    if (!scheme)
        return false;
    for (const char* s : {"http", "https", "file", "data", "blob", "about"})
        if (g_ascii_strcasecmp(scheme, s) == 0)
            return true;
    return false;
}

// about: addresses load without a response, so the response decision never comes for them; they are
// decided on the navigation action (about:srcdoc exists in embedded frames only and is theirs).
bool decided_on_the_action(const char* uri) {
    const char* scheme = g_uri_peek_scheme(uri);
    return scheme && g_ascii_strcasecmp(scheme, "about") == 0 && g_ascii_strcasecmp(uri, "about:srcdoc") != 0;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* failing_uri, GError* error,
                        gpointer data) {
    WindowPtr w = window_of(data);
    if (event != WEBKIT_LOAD_COMMITTED)
        w->provisional = false;
    const bool cancelled = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                           g_error_matches(error, WEBKIT_POLICY_ERROR,
                                           WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
    // The navigation gate sends the requests it refused to its own address, already decided.
    bool refused = failing_uri && ((!w->refused_url.empty() && w->refused_url == failing_uri) ||
                                   navigation_gate::refused_address == failing_uri);
    if (refused)
        w->refused_url.clear();
    // load-failed is the main frame's. A top-level address that failed before it answered (no
    // network, a refused connection) never reached the response decision; the policy still
    // decides it, so a refused address opens outside as it would have with an answer. A load that
    // was stopped or superseded is not asked about.
    else if (event != WEBKIT_LOAD_COMMITTED && failing_uri && !cancelled)
        refused = !navigation_allowed(w, failing_uri);
    // A navigation the policy refused leaves the page where it is: no error page replaces it.
    return refused || cancelled ? TRUE : FALSE;
}

// The navigation handler must be asked for top-level navigations only: embedded players and their
// frames load from other origins and must keep loading. WebKitGTK's navigation action does not say
// which frame navigates. The web process knows, and asks the handler through the navigation gate
// before a main frame's document request (or its redirect) leaves; the response decision stays for a
// web process that cannot ask (no extension, a gate that did not answer): the handler is then asked
// when the main frame's main resource answers (after redirects, so a redirect out of the local
// origin is caught too), or by on_load_failed when it fails without an answer. Refusing cancels the
// provisional load; the committed page stays, and on_load_failed keeps WebKit from putting an error page in
// its place. Addresses that never produce a response (mailto:, custom schemes) cannot be shown by any frame,
// and about: addresses load without one, so both are decided on the navigation action itself.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    WindowPtr w = window_of(data);
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (!uri || (produces_response(uri) && !decided_on_the_action(uri)))
            return FALSE;
        if (navigation_allowed(w, uri))
            return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision))
            return FALSE;
        const char* uri =
            webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response_decision));
        if (!uri)
            uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response_decision));
        if (navigation_allowed(w, uri))
            return FALSE;
        w->refused_url = uri ? uri : "";
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
    default:
        return FALSE; // the "create" signal answers it
    }
}

// The framework never opens a window on a page's request; the program is told the address.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    const WindowPtr& w = window_of(data);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (w->options.on_new_window)
        w->options.on_new_window(uri ? uri : "");
    return nullptr;
}

} // namespace

bool navigation_allowed(const WindowPtr& w, const char* uri) {
    if (!w->options.on_navigation)
        return true;
    return w->options.on_navigation(uri ? uri : "");
}

void connect_navigation_policy(const WindowPtr& w) {
    connect(w->view, "load-failed", on_load_failed, w);
    connect(w->view, "decide-policy", on_decide_policy, w);
    connect(w->view, "create", on_create, w);
}

} // namespace quib::fw::gtk
