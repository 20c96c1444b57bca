#include "cast/session_core.hpp"

#include "cast/payload.hpp"

namespace quib::cast {
namespace {

using nlohmann::json;

Outgoing message_to(std::string_view destination, std::string_view name_space, const json& payload) {
    return {std::string(destination), std::string(name_space), sorted_json(payload)};
}

// A missing key, a value that is not a string and an empty string all give an empty result.
std::string text_at(const json& value, const char* key) {
    if (!value.is_object())
        return {};
    auto it = value.find(key);
    return it != value.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

// Keys given as type, appId come out as appId, type. Invalid UTF-8 is replaced instead of making
// dump() throw.
std::string sorted_json(const nlohmann::json& value) {
    // nlohmann::json keeps object keys in a sorted map; dump() without indent is compact.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::vector<Outgoing> CastSessionCore::start(Clock::time_point now) {
    last_received_ = now;
    return {message_to(platform_receiver, ns_connection, {{"type", "CONNECT"}}),
            message_to(platform_receiver, ns_receiver,
                       {{"appId", app_id_}, {"requestId", request_id_}, {"type", "LAUNCH"}})};
}

SessionStep CastSessionCore::on_message(const CastMessage& message, Clock::time_point now) {
    SessionStep step;
    // Nested too deeply to be read safely: dropped like an undecodable frame.
    const auto parsed = parse_device_payload(message.payload);
    if (!parsed)
        return step;
    last_received_ = now;
    const json& body = *parsed;
    const std::string type = text_at(body, "type");

    if (message.name_space == ns_custom) {
        if (transport_id_ && message.source == *transport_id_)
            step.page_message = message.payload;
        return step;
    }
    if (message.name_space == ns_receiver) {
        if (type == "LAUNCH_ERROR" || type == "INVALID_REQUEST") {
            auto reason = text_at(body, "reason");
            if (!body.is_object() || !body.contains("reason") || !body["reason"].is_string())
                reason = type;
            step.end = SessionEnd{"The Cast device could not open Quib (" + reason + ")", true};
            return step;
        }
        if (type != "RECEIVER_STATUS")
            return step;
        const json* found = nullptr;
        if (body.contains("status") && body["status"].is_object()) {
            const auto& status = body["status"];
            if (auto apps = status.find("applications"); apps != status.end() && apps->is_array())
                for (const auto& app : *apps)
                    if (app.is_object() && app.contains("appId") && app["appId"].is_string() &&
                        app["appId"].get<std::string>() == app_id_) {
                        found = &app;
                        break;
                    }
        }
        if (!found) {
            if (transport_id_)
                step.end = SessionEnd{"Another app took over the Cast device", false};
            return step;
        }
        if (transport_id_)
            return step;
        if (!found->contains("transportId") || !(*found)["transportId"].is_string())
            return step;
        const auto transport = (*found)["transportId"].get<std::string>();
        receiver_session_id_ = text_at(*found, "sessionId");
        step.send.push_back(message_to(transport, ns_connection, {{"type", "CONNECT"}}));
        transport_id_ = transport;
        step.started = receiver_session_id_;
        return step;
    }
    if (message.name_space == ns_heartbeat) {
        if (type == "PING")
            step.send.push_back(message_to(message.source, ns_heartbeat, {{"type", "PONG"}}));
        return step;
    }
    if (message.name_space == ns_connection && type == "CLOSE" &&
        (message.source == platform_receiver || (transport_id_ && message.source == *transport_id_)))
        step.end = SessionEnd{"The Cast device ended the session", true};
    return step;
}

// Silence is checked only on ticks, so it is noticed up to one heartbeat late. With the default 5
// s and 20 s, if the first tick comes 4 s after the last message, the tick at 19 s still sends a
// PING and the one at 24 s ends the session.
SessionStep CastSessionCore::on_tick(Clock::time_point now) {
    SessionStep step;
    // Exactly the limit still counts as alive.
    if (now - last_received_ > silence_limit_)
        step.end = SessionEnd{"Lost connection to the Cast device", true};
    else
        step.send.push_back(message_to(platform_receiver, ns_heartbeat, {{"type", "PING"}}));
    return step;
}

SessionStep CastSessionCore::on_page_text(std::string text) const {
    SessionStep step;
    // Texts that come before the application's transport is known have nowhere to go.
    if (transport_id_)
        step.send.push_back({*transport_id_, std::string(ns_custom), std::move(text)});
    return step;
}

std::vector<Outgoing> CastSessionCore::stop_sequence() {
    std::vector<Outgoing> out;
    if (!receiver_session_id_.empty()) {
        // LAUNCH used request id 1, so STOP goes out with 2.
        ++request_id_;
        out.push_back(
            message_to(platform_receiver, ns_receiver,
                       {{"requestId", request_id_}, {"sessionId", receiver_session_id_}, {"type", "STOP"}}));
    }
    if (transport_id_)
        out.push_back(message_to(*transport_id_, ns_connection, {{"type", "CLOSE"}}));
    // The platform connection closes last because STOP travels over it. If the application was
    // never found, this is the only message.
    out.push_back(message_to(platform_receiver, ns_connection, {{"type", "CLOSE"}}));
    return out;
}

} // namespace quib::cast
