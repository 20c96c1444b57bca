#pragma once
// Cast discovery per watching window: browsing runs while at least one window watches the device
// list; each watcher gets the whole list when it subscribes and after every change.
#include "cast/cast_state.hpp"
#include "cast/devices.hpp"
#include "common/result.hpp"
#include "framework/app.hpp"
#include "framework/invoke.hpp"

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace quib::cast {

struct CastDiscoveryState {
    std::mutex mutex;
    CastDevices devices;
    std::map<std::string, fw::Channel> subscribers; // by window label
};

// The discovery task: browse events applied in order on a strand of the runtime.
struct CastDiscoveryTask;

struct CastDiscovery {
    std::unique_ptr<mdns::Browser> daemon;
    std::shared_ptr<CastDiscoveryState> state;
    std::shared_ptr<CastDiscoveryTask> task;
    // Aborts the task and shuts the browser down.
    ~CastDiscovery();
};

inline constexpr std::string_view service_type = "_googlecast._tcp.local.";

// Subscribes the window's channel; the first browsing window starts the browser.
result<void> start_cast_discovery(Cast& cast, boost::asio::io_context& io, const std::string& label,
                                  const fw::Channel& channel);
// Unsubscribes the window; the last one leaving stops browsing. Never fails.
void stop_cast_discovery(Cast& cast, const std::string& label);
result<CastDevice> find_cast_device(Cast& cast, const std::string& id);

// Applies one browse event to the state and tells the subscribers when the list changed.
void apply_browse_event(CastDiscoveryState& state, const mdns::BrowseEvent& event);

} // namespace quib::cast
