#include "cast/session_control.hpp"

#include "cast/discovery.hpp"
#include "cast/session.hpp"

#include <boost/asio/steady_timer.hpp>

namespace quib::cast {
namespace {

// Takes the slot's session out, or only the one with `id`; its sending end goes outside the lock.
void clear_slot(Cast& cast, std::optional<std::uint64_t> id) {
    // Declared before the lock's block, so the entry is destroyed after the mutex is released.
    std::shared_ptr<ActiveCastSession> taken;
    {
        std::lock_guard lock(cast.session_mutex);
        if (cast.session && (!id || cast.session->id == *id))
            taken = std::move(cast.session);
    }
}

// The waiting cast_connect: answered once, by the start reply or by its time limit.
struct ConnectWait {
    ConnectWait(boost::asio::io_context& io, std::function<void(result<nlohmann::ordered_json>)> a)
        : timer(io), answer(std::move(a)) {}
    std::mutex mutex;
    boost::asio::steady_timer timer;
    std::function<void(result<nlohmann::ordered_json>)> answer;

    // Hands the answer to the first caller and an empty function to later ones; the mutex is
    // needed because the reply and the timer may run on different threads.
    std::function<void(result<nlohmann::ordered_json>)> take() {
        std::lock_guard lock(mutex);
        return std::exchange(answer, nullptr);
    }
};

} // namespace

void stop_cast_session(Cast& cast) {
    clear_slot(cast, std::nullopt);
}

void connect_cast(Cast& cast, boost::asio::io_context& io, const std::string& device_id,
                  const fw::Channel& events, std::function<void(result<nlohmann::ordered_json>)> answer) {
    // An unknown device is answered before anything is stopped, so a running session survives the
    // failed attempt.
    auto device = find_cast_device(cast, device_id);
    if (!device) {
        answer(tl::unexpected(device.error()));
        return;
    }
    stop_cast_session(cast);
    // fetch_add returns the old value: a counter at 4 gives id 5. Concurrent calls get different
    // ids, which clear_slot and the session's own ending use to recognise their entry.
    const std::uint64_t id = cast.session_counter.fetch_add(1) + 1;
    auto [queue, sender] = CastCommandQueue::create(io.get_executor());

    auto wait = std::make_shared<ConnectWait>(io, std::move(answer));
    // Here `id` is the device's id, while in the timer's callback below it is the session's
    // number.
    auto start_reply = std::make_shared<StartReply>([wait, id = device->id, name = device->name](
                                                        std::optional<result<std::string>> reply) {
        auto answer = wait->take();
        if (!answer)
            return;
        wait->timer.cancel();
        if (!reply)
            answer(fail("The Cast session ended before it started"));
        else if (!*reply)
            answer(tl::unexpected(reply->error()));
        else
            answer(nlohmann::ordered_json{{"sessionId", **reply}, {"deviceId", id}, {"deviceName", name}});
    });

    std::shared_ptr<ActiveCastSession> replaced;
    {
        std::lock_guard lock(cast.session_mutex);
        // Another cast_connect may have registered its session since the stop above.
        replaced = std::move(cast.session);
        cast.session = std::make_shared<ActiveCastSession>(ActiveCastSession{sender, id});
    }
    replaced.reset();
    // The slot holds the only sending end from here on.
    sender = CastCommandQueue::Sender{};

    // Armed before the session runs, because run_cast_session can answer before it returns and
    // then cancels this timer. Connecting and the handshake may take 5 + 20 s by default, so this
    // 20 s limit can pass first; a later start reply finds the answer taken.
    wait->timer.expires_after(cast.session_options.start_limit);
    wait->timer.async_wait([wait, &cast, id](const boost::system::error_code& ec) {
        if (ec)
            return;
        auto answer = wait->take();
        if (!answer)
            return;
        // Only this attempt's session: a newer cast_connect's session stays.
        clear_slot(cast, id);
        answer(fail("The Cast device did not respond in time"));
    });

    run_cast_session(io, CastSessionInputs{*device, queue, events, &cast, start_reply, id});
}

void send_to_cast(Cast& cast, std::string message, std::function<void(result<void>)> done) {
    if (auto checked = check_cast_message(message); !checked) {
        done(checked);
        return;
    }
    // Copying the sending end under the lock lets send() and `done` run without it, even if the
    // slot is cleared meanwhile.
    std::optional<CastCommandQueue::Sender> sender;
    {
        std::lock_guard lock(cast.session_mutex);
        if (cast.session)
            sender = cast.session->commands;
    }
    if (!sender) {
        done(fail("Not casting"));
        return;
    }
    sender->send(std::move(message), [done = std::move(done)](bool queued) {
        if (queued)
            done({});
        else
            done(fail("The Cast session has ended"));
    });
}

} // namespace quib::cast
