#include "cast/discovery.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

namespace quib::cast {

struct CastDiscoveryTask {
    explicit CastDiscoveryTask(boost::asio::io_context& io) : strand(boost::asio::make_strand(io)) {}
    boost::asio::strand<boost::asio::io_context::executor_type> strand;
    std::atomic<bool> aborted{false};
};

// The flag is set first, so events already posted to the strand are skipped; one that is being
// applied finishes on the state it co-owns.
CastDiscovery::~CastDiscovery() {
    if (task)
        task->aborted.store(true);
    if (daemon)
        daemon->shutdown();
}

void apply_browse_event(CastDiscoveryState& state, const mdns::BrowseEvent& event) {
    std::optional<CastDevice> device;
    if (event.kind == mdns::BrowseEvent::Kind::resolved) {
        device = cast_device_from_service(event.service);
        // A service that yields no device leaves an earlier entry under its name as it was.
        if (!device)
            return;
    }
    // Filled under the lock and sent after it, so a slow send does not hold up other users of the
    // state.
    nlohmann::ordered_json list;
    std::vector<fw::Channel> channels;
    {
        std::lock_guard lock(state.mutex);
        if (!update_cast_device(state.devices, event.service.full_name, device))
            return;
        list = serialize_device_list(build_device_list(state.devices));
        for (const auto& [label, channel] : state.subscribers)
            channels.push_back(channel);
    }
    // A failed send keeps its subscriber: the window unsubscribes when it reloads or goes.
    for (const auto& channel : channels)
        (void)channel.send(list);
}

namespace {

// The browser's thread hands each event to the task's strand, so events apply in order and the
// browser never waits for a page.
mdns::BrowseSink run_cast_discovery(std::shared_ptr<CastDiscoveryTask> task,
                                    std::shared_ptr<CastDiscoveryState> state) {
    return [task = std::move(task), state = std::move(state)](mdns::BrowseEvent event) {
        boost::asio::post(task->strand, [task, state, event = std::move(event)] {
            if (!task->aborted.load())
                apply_browse_event(*state, event);
        });
    };
}

} // namespace

result<void> start_cast_discovery(Cast& cast, boost::asio::io_context& io, const std::string& label,
                                  const fw::Channel& channel) {
    std::lock_guard lock(cast.discovery_mutex);
    if (!cast.discovery) {
        auto daemon = cast.make_browser();
        if (!daemon)
            return tl::unexpected(daemon.error());
        auto state = std::make_shared<CastDiscoveryState>();
        auto task = std::make_shared<CastDiscoveryTask>(io);
        if (auto browsing = (*daemon)->browse(std::string(service_type), run_cast_discovery(task, state));
            !browsing) {
            (*daemon)->shutdown();
            return browsing;
        }
        auto discovery = std::make_shared<CastDiscovery>();
        discovery->daemon = std::move(*daemon);
        discovery->state = std::move(state);
        discovery->task = std::move(task);
        cast.discovery = std::move(discovery);
    } else {
        // A window asks for the list again: a device that went quiet is asked for now, not when
        // the back-off comes round.
        cast.discovery->daemon->ask_again();
    }
    // A copy keeps the state alive until its lock is released, whatever happens to the slot.
    const auto discovery = cast.discovery;
    auto& state = *discovery->state;
    result<void> sent;
    bool none_left = false;
    {
        std::lock_guard state_lock(state.mutex);
        sent = channel.send(serialize_device_list(build_device_list(state.devices)));
        if (sent) {
            state.subscribers.insert_or_assign(label, channel);
            return {};
        }
        none_left = state.subscribers.empty();
    }
    if (none_left)
        cast.discovery.reset();
    return sent;
}

void stop_cast_discovery(Cast& cast, const std::string& label) {
    std::lock_guard lock(cast.discovery_mutex);
    if (!cast.discovery)
        return;
    bool none_left;
    {
        // The reference ends with this block, since the reset below may destroy the state.
        auto& state = *cast.discovery->state;
        std::lock_guard state_lock(state.mutex);
        state.subscribers.erase(label);
        none_left = state.subscribers.empty();
    }
    if (none_left)
        cast.discovery.reset();
}

result<CastDevice> find_cast_device(Cast& cast, const std::string& id) {
    std::lock_guard lock(cast.discovery_mutex);
    if (cast.discovery) {
        auto& state = *cast.discovery->state;
        std::lock_guard state_lock(state.mutex);
        // Copied into the result while the lock is held, as the pointer leads into the map.
        if (const auto* device = listed_device(state.devices, id))
            return *device;
    }
    return fail("That Cast device is no longer available");
}

} // namespace quib::cast
