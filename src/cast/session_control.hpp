#pragma once
// The session slot of the Cast record: starting a session for a device, stopping it, and handing
// it page texts. At most one session is registered at a time.
#include "cast/cast_state.hpp"
#include "cast/payload.hpp"
#include "common/result.hpp"
#include "framework/invoke.hpp"

#include <boost/asio/io_context.hpp>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace quib::cast {

// Stops the registered session, if any; it does not wait for the session to end.
void stop_cast_session(Cast& cast);

// Starts a session for the device and answers once: {"sessionId", "deviceId", "deviceName"} when
// the receiver application runs, or the reason it did not start.
void connect_cast(Cast& cast, boost::asio::io_context& io, const std::string& device_id,
                  const fw::Channel& events, std::function<void(result<nlohmann::ordered_json>)> answer);

// Queues the text for the registered session; `done` runs once it is queued or cannot be.
void send_to_cast(Cast& cast, std::string message, std::function<void(result<void>)> done);

} // namespace quib::cast
