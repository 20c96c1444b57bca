// The invoke channel on WebKitGTK.
//
// The script-message handler lives in an isolated script world of its own, so the page's main world
// (and any frame) never sees it. The isolated world's script runs in the top frame only and arms
// itself only on the origins that the permission table grants; the page talks to it through DOM
// events carrying JSON texts, the only values that cross between worlds unchanged. The native side
// then checks the view's committed address, not anything the page says, against the table.
#include "framework/gtk/invoke_channel.hpp"

#include "framework/detail/app_shared.hpp"

#include <string>

namespace quib::fw::gtk {
namespace {

// The signal detail and the registration in install_invoke_channel use this constant, but
// world_script spells the name out as `handlers.quibInvoke`, so the two must change together. With
// a mismatch the isolated script finds no handler and returns before it announces itself, and
// calls from the page stay queued.
constexpr const char* handler_name = "quibInvoke";
// Shared by the isolated script and the handler's registration. Under two different names the
// script would run in a world where the handler does not exist.
constexpr const char* world_name = "quib-invoke";

// The page-side interface in the main world. On other origins it is an inert object, defined all
// the same so that no page can put its own in its place and receive channel messages.
constexpr const char* page_script = R"js((function () {
  "use strict";
  if (window.top !== window) return;
  var ORIGINS = @ORIGINS@;
  var armed = ORIGINS.indexOf(window.location.origin) !== -1;
  var serialize = Symbol("quib.serialize");
  var callbacks = new Map();
  var pending = new Map();
  var queued = [];
  var ready = false;
  var nextCall = 1;

  function send(request) {
    document.dispatchEvent(new CustomEvent("quib-fw-request", { detail: JSON.stringify(request) }));
  }
  function prepare(value) {
    if (value === null || typeof value !== "object") return value;
    if (typeof value[serialize] === "function") return prepare(value[serialize]());
    if (Array.isArray(value)) return value.map(prepare);
    if (typeof value.toJSON === "function") return value;
    var out = {};
    Object.keys(value).forEach(function (k) { out[k] = prepare(value[k]); });
    return out;
  }
  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      if (!armed) { reject("Commands are not available on this page"); return; }
      var payload;
      try { payload = JSON.stringify(prepare(args === undefined ? {} : args)); }
      catch (e) { reject(String(e && e.message !== undefined ? e.message : e)); return; }
      var id = nextCall++;
      pending.set(id, { resolve: resolve, reject: reject });
      var request = { id: id, cmd: String(cmd), payload: payload };
      if (ready) send(request); else queued.push(request);
    });
  }
  function registerCallback(fn) {
    var id;
    do { id = window.crypto.getRandomValues(new Uint32Array(1))[0]; } while (id === 0 || callbacks.has(id));
    callbacks.set(id, fn);
    return id;
  }
  function unregisterCallback(id) { callbacks.delete(id); }
  function runCallback(id, value) {
    var fn = callbacks.get(id);
    if (fn) fn(value);
  }
  if (armed) {
    document.addEventListener("quib-fw-reply", function (event) {
      var reply;
      try { reply = JSON.parse(event.detail); } catch (e) { return; }
      var call = pending.get(reply.id);
      if (!call) return;
      pending.delete(reply.id);
      if (!reply.ok) { call.reject(reply.error); return; }
      var value;
      try { value = JSON.parse(reply.value); } catch (e) { call.reject(String(e.message)); return; }
      call.resolve(value);
    });
    // The isolated world may start before or after this script: whichever comes second finds the
    // other, and calls made before then wait.
    document.addEventListener("quib-fw-ready", function () {
      if (ready) return;
      ready = true;
      queued.splice(0).forEach(send);
    });
    document.dispatchEvent(new CustomEvent("quib-fw-ping"));
  }
  var api = armed
    ? { invoke: invoke, registerCallback: registerCallback, unregisterCallback: unregisterCallback,
        runCallback: runCallback, serialize: serialize }
    : { invoke: invoke, registerCallback: function () { return 0; }, unregisterCallback: function () {},
        runCallback: function () {}, serialize: serialize };
  Object.defineProperty(window, "__quibFramework", {
    value: Object.freeze(api), writable: false, configurable: false, enumerable: false
  });
})();)js";

// The isolated world's half: posts each request to the native handler and hands the answer back.
constexpr const char* world_script = R"js((function () {
  "use strict";
  if (window.top !== window) return;
  var ORIGINS = @ORIGINS@;
  if (ORIGINS.indexOf(window.location.origin) === -1) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.quibInvoke;
  if (!handler) return;
  function reply(answer) {
    document.dispatchEvent(new CustomEvent("quib-fw-reply", { detail: JSON.stringify(answer) }));
  }
  function announce() { document.dispatchEvent(new CustomEvent("quib-fw-ready")); }
  document.addEventListener("quib-fw-request", function (event) {
    var request;
    try { request = JSON.parse(event.detail); } catch (e) { return; }
    if (!request || typeof request.cmd !== "string" || typeof request.payload !== "string") return;
    handler.postMessage({ cmd: request.cmd, payload: request.payload }).then(function (text) {
      reply({ id: request.id, ok: true, value: String(text) });
    }, function (err) {
      // WebKit wraps the native error text in an Error; pages expect the bare text.
      reply({ id: request.id, ok: false, error: err && err.message !== undefined ? String(err.message) : String(err) });
    });
  });
  document.addEventListener("quib-fw-ping", announce);
  announce();
})();)js";

// The origins arrive as JSON text, which is also a valid JavaScript array literal, so it can stand
// in the source unquoted. The text `[]` gives `var ORIGINS = [];`, where indexOf yields -1 for
// every origin and neither script arms itself.
std::string with_origins(const char* script, const std::string& origins) {
    std::string out = script;
    const std::string marker = "@ORIGINS@";
    // Replaces the first marker only, and each script has exactly one. The marker must be present:
    // without it find returns npos and replace throws std::out_of_range.
    out.replace(out.find(marker), marker.size(), origins);
    return out;
}

// What the signal handler needs for each message. The window is held weakly, so a connected
// handler does not prolong the life of the window's record.
struct ChannelContext {
    App app;
    std::weak_ptr<Window::Impl> window;
};

// Gives an empty string when the value is no object or the property is absent or not a string.
// Nothing is converted: a `cmd` of 5 reads as "", not "5". Callers cannot tell a missing property
// from an empty one.
std::string string_property(JSCValue* value, const char* name) {
    std::string out;
    if (!jsc_value_is_object(value))
        return out;
    JSCValue* property = jsc_value_object_get_property(value, name);
    if (property && jsc_value_is_string(property)) {
        // JavaScriptCore returns a newly allocated copy, to be freed with g_free once std::string
        // has taken the text.
        gchar* text = jsc_value_to_string(property);
        out = text;
        g_free(text);
    }
    // The property comes with a reference of its own, dropped here whether or not it was a string.
    if (property)
        g_object_unref(property);
    return out;
}

// Answers one message on the main thread; keeps the reply and its script context alive until then.
void answer(WebKitScriptMessageReply* reply, JSCContext* context, bool ok, const std::string& text) {
    // A success travels as a JavaScript string holding JSON, which the page script parses; an
    // error travels as plain text and rejects the promise in the isolated world.
    if (ok) {
        JSCValue* value = jsc_value_new_string(context, text.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
    } else {
        webkit_script_message_reply_return_error_message(reply, text.c_str());
    }
    // Gives back the two references on_message took. This must run once per message, since a
    // second call would release references that are no longer held.
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
}

// Turns one script message into an InvokeCall. The answer may come during this call or long after
// it; TRUE means the message has been taken on, not that it has been answered.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
    auto* channel = static_cast<ChannelContext*>(data);
    auto impl = channel->window.lock();
    // Nothing has been referenced yet, so leaving here has nothing to release.
    if (!impl)
        return FALSE;
    Window window(impl);
    const App& app = channel->app;

    std::string command = string_property(value, "cmd");
    std::string payload = string_property(value, "payload");
    // Read before dispatch, so the call carries the address as it was when the message arrived. A
    // failure is handled further down, once there is a responder to report it through.
    auto url = window.url();

    // The signal lends the reply and the value for the duration of the handler. Both the reply and
    // the script context need their own references to survive until a later answer.
    webkit_script_message_reply_ref(reply);
    auto* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    // The lambda captures plain pointers, so copying or moving it leaves the reference counts
    // alone; answer does the releasing. It may be called from a worker thread, in which case the
    // WebKit calls are posted to the main loop.
    Responder responder([app, reply, context](bool ok, std::string text) {
        if (app.on_main_thread()) {
            answer(reply, context, ok, text);
            return;
        }
        app.post([reply, context, ok, text = std::move(text)] { answer(reply, context, ok, text); });
    });
    // Without an address there is nothing to check permissions against, so the command is never
    // dispatched and the page's promise is rejected with the reason.
    if (!url) {
        responder.reject(url.error().message);
        return TRUE;
    }
    dispatch_invoke(
        app, InvokeCall{std::move(command), std::move(payload), window, *url, std::move(responder), nullptr});
    return TRUE;
}

} // namespace

void install_invoke_channel(const App& app, const std::shared_ptr<Window::Impl>& window,
                            WebKitUserContentManager* manager) {
    // Read once, at installation: scripts already added keep this list. Both get the same text, so
    // they arm on the same origins.
    nlohmann::json origins = app.config().permissions.remote_origins();
    const std::string list = origins.dump();

    const std::string page = with_origins(page_script, list);
    // Document start puts `__quibFramework` in place before the page's own scripts run. The two
    // null lists set no address filter, so the script also reaches other origins and defines the
    // inert object there.
    WebKitUserScript* main_world =
        webkit_user_script_new(page.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, main_world);
    // The manager holds its own reference to the script, so the local one can go.
    webkit_user_script_unref(main_world);

    const std::string isolated = with_origins(world_script, list);
    // Same frames and same moment as the page script, but in the named world, which shares the
    // document and its events with the page, not its JavaScript globals.
    WebKitUserScript* world = webkit_user_script_new_for_world(
        isolated.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        world_name, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, world);
    webkit_user_script_unref(world);

    // Owned by the signal connection: the closure's destroy callback deletes it when the handler
    // is disconnected or the manager is finalized.
    auto* context = new ChannelContext{app, window};
    g_signal_connect_data(
        manager, (std::string("script-message-with-reply-received::") + handler_name).c_str(),
        G_CALLBACK(on_message), context,
        [](gpointer data, GClosure*) { delete static_cast<ChannelContext*>(data); }, GConnectFlags(0));
    // Registered after the signal is connected, so that no message can arrive while nobody is
    // listening.
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler_name, world_name);
}

} // namespace quib::fw::gtk
