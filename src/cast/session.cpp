#include "cast/session.hpp"

#include "cast/device_certificate.hpp"
#include "cast/session_core.hpp"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
// <utility> first: the coroutine support of this Boost version needs std::exchange.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <random>

namespace quib::cast {

bool StartReply::used() const {
    std::lock_guard lock(mutex_);
    return !handler_;
}

// The exchange under the lock lets the first caller win: later calls, such as the destructor's
// drop() after a send(), find an empty handler and do nothing. The handler runs after the lock is
// released, so it may call used() without a deadlock.
void StartReply::take(std::optional<result<std::string>> answer) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        handler = std::exchange(handler_, nullptr);
    }
    if (handler)
        handler(std::move(answer));
}

namespace {

namespace asio = boost::asio;
using asio::awaitable;
using asio::use_awaitable;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;
using Strand = asio::strand<asio::io_context::executor_type>;

// Runs `op` (an awaitable operation) with a time limit: when the limit passes first, `on_limit`
// runs (it closes the socket, which makes the operation fail) and the result says so.
class Limit {
public:
    Limit(const Strand& strand, std::chrono::milliseconds limit, std::function<void()> on_limit)
        : timer_(strand, limit), state_(std::make_shared<State>()) {
        // The callback holds its own reference to State because it may already be queued when the
        // Limit is destroyed. cancel() cannot recall it then, and `active` is what stops it. Timer
        // and coroutine share the strand, so plain bools are enough.
        timer_.async_wait([state = state_, on_limit = std::move(on_limit)](const error_code& ec) {
            // A limit that fires just as its operation finishes must not touch the connection.
            if (ec || !state->active)
                return;
            state->passed = true;
            on_limit();
        });
    }
    ~Limit() {
        state_->active = false;
        timer_.cancel();
    }
    // Callers test this before the operation's error code, because closing the socket also makes
    // the operation report an error.
    bool passed() const { return state_->passed; }

private:
    struct State {
        bool active = true;
        bool passed = false;
    };
    asio::steady_timer timer_;
    std::shared_ptr<State> state_;
};

// The end steps that need no connection: the start reply, the queue, the slot, the page.
void finish_session(CastSessionInputs& in, const SessionEnd& how) {
    // If the reply was used already, both calls do nothing, so an ending after the start reaches
    // the page only as the `closed` event.
    if (how.answers_start)
        in.start_reply->send(fail(how.reason));
    else
        in.start_reply->drop();
    in.commands->close_receiver();
    // Declared outside the locked block so that the slot's entry, with its sending end, is
    // released by reset() after the mutex is free.
    std::shared_ptr<ActiveCastSession> mine;
    {
        std::lock_guard lock(in.slot->session_mutex);
        // A newer session in the slot is left alone.
        if (in.slot->session && in.slot->session->id == in.id)
            mine = std::move(in.slot->session);
    }
    mine.reset();
    (void)in.events.send(nlohmann::ordered_json{{"type", "closed"}, {"reason", how.reason}});
}

class CastSession : public std::enable_shared_from_this<CastSession> {
public:
    CastSession(asio::io_context& io, CastSessionInputs inputs, std::shared_ptr<asio::ssl::context> tls)
        : inputs_(std::move(inputs)), options_(inputs_.slot->session_options), strand_(asio::make_strand(io)),
          tls_(std::move(tls)), stream_(strand_, *tls_), wake_(strand_), reader_resume_(strand_),
          reader_done_(strand_), core_(options_.app_id, options_.silence_limit),
          random_(std::random_device{}()) {}

    void start() { asio::co_spawn(strand_, run(shared_from_this()), asio::detached); }

private:
    // `self` keeps the session alive for as long as the coroutine runs.
    awaitable<void> run(std::shared_ptr<CastSession> self) {
        if (auto secured = co_await secure(); !secured) {
            end({secured.error().message, true});
            co_return;
        }
        // Reading and writing may overlap on the stream because both happen on the strand. Writes
        // never overlap each other: the opening messages, the loop and stop() follow one another
        // in this coroutine.
        asio::co_spawn(strand_, read_loop(self), asio::detached);
        for (const auto& m : core_.start(Clock::now()))
            if (auto sent = co_await write(m); !sent) {
                end({sent.error().message, false});
                co_return;
            }
        // Makes the first tick due at once, so the first PING does not wait a whole heartbeat.
        next_tick_ = Clock::now();
        co_await loop();
    }

    awaitable<result<void>> secure() {
        error_code ec;
        {
            Limit limit(strand_, options_.connect_limit, [this] { close_socket(); });
            const auto endpoint = connect_endpoint(inputs_.device);
            // Opened here with SOCK_CLOEXEC: the one that async_connect opens would reach a program
            // that this one starts.
            const int fd = ::socket(endpoint.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                co_return fail(std::string("Could not reach the Cast device (") + std::strerror(errno) + ")");
            stream_.next_layer().assign(endpoint.protocol(), fd, ec);
            if (ec) {
                ::close(fd);
                co_return fail("Could not reach the Cast device (" + ec.message() + ")");
            }
            co_await stream_.next_layer().async_connect(endpoint, asio::redirect_error(use_awaitable, ec));
            if (limit.passed())
                co_return fail("The Cast device did not answer");
            if (ec)
                co_return fail("Could not reach the Cast device (" + ec.message() + ")");
        }
        stream_.next_layer().set_option(asio::ip::tcp::no_delay(true), ec);
        {
            // The device's address is its only name: no SNI, and the policy checks no name.
            Limit limit(strand_, options_.handshake_limit, [this] { close_socket(); });
            co_await stream_.async_handshake(asio::ssl::stream_base::client,
                                             asio::redirect_error(use_awaitable, ec));
            if (limit.passed())
                co_return fail(
                    "Could not secure the Cast connection (the device did not finish the TLS handshake)");
            if (ec)
                co_return fail("Could not secure the Cast connection (" + ec.message() + ")");
        }
        co_return result<void>{};
    }

    awaitable<result<void>> write(const Outgoing& m) {
        return write_frame(
            cast_frame(encode_cast_message(sender_id, m.destination, m.name_space, m.payload)));
    }

    // Takes the frame by value so that its bytes live in the coroutine while the write is
    // suspended: asio::buffer only points at them.
    awaitable<result<void>> write_frame(std::string frame) {
        error_code ec;
        Limit limit(strand_, options_.write_limit, [this] { close_socket(); });
        co_await asio::async_write(stream_, asio::buffer(frame), asio::redirect_error(use_awaitable, ec));
        if (limit.passed())
            co_return fail("The Cast device stopped reading messages");
        if (ec)
            co_return fail("Lost connection to the Cast device (" + ec.message() + ")");
        co_return result<void>{};
    }

    // Reads frames one at a time; each decoded message waits for the loop to take it.
    awaitable<void> read_loop([[maybe_unused]] std::shared_ptr<CastSession> self) {
        CastFrameReader reader;
        while (!stopping_) {
            error_code ec;
            co_await asio::async_read(stream_, asio::buffer(reader.buffer(), reader.wanted()),
                                      asio::redirect_error(use_awaitable, ec));
            if (ec || stopping_)
                break;
            const auto step = reader.advance();
            if (step == CastFrameReader::Step::end)
                break;
            if (step != CastFrameReader::Step::message)
                continue;
            pending_ = reader.message();
            wake_.cancel();
            // No further read starts until the loop has taken the message, so at most one is
            // stored. The timer is set never to expire; cancel() is the wake-up signal, and the
            // condition is tested again after each one.
            while (pending_ && !stopping_) {
                reader_resume_.expires_at(Clock::time_point::max());
                co_await reader_resume_.async_wait(asio::redirect_error(use_awaitable, ec));
            }
        }
        // By now the loop has taken the last message, unless the session is stopping, so the end
        // of the stream cannot overtake a message.
        stream_ended_ = true;
        reader_running_ = false;
        wake_.cancel();
        reader_done_.cancel();
    }

    // next_event() uses these values as the numbers 0 to 2; a new source means changing both its
    // loop bound and its modulus.
    enum class Source { incoming, commands, tick };

    bool ready(Source s) const {
        switch (s) {
        case Source::incoming:
            return pending_.has_value() || stream_ended_;
        case Source::commands:
            return inputs_.commands->ready();
        case Source::tick:
            return Clock::now() >= next_tick_;
        }
        return false;
    }

    // The first ready source, tried from a random one on, so that none can starve the others.
    awaitable<Source> next_event() {
        for (;;) {
            // With first = 2 the order is tick, incoming, commands.
            const int first = static_cast<int>(random_() % 3);
            for (int i = 0; i < 3; ++i) {
                const auto s = static_cast<Source>((first + i) % 3);
                if (ready(s))
                    co_return s;
            }
            // Keeps one callback registered at a time. The callback only posts to the strand,
            // where clearing the flag and cancelling the timer cannot race with this coroutine.
            if (!notify_armed_) {
                notify_armed_ = true;
                inputs_.commands->notify_when_ready([self = shared_from_this()] {
                    asio::post(self->strand_, [self] {
                        self->notify_armed_ = false;
                        self->wake_.cancel();
                    });
                });
            }
            error_code ec;
            // Nothing suspends between the checks above and this wait, so a cancel() made on the
            // strand cannot fall in between and be lost. Without one, the wait ends when the next
            // tick is due.
            wake_.expires_at(next_tick_);
            co_await wake_.async_wait(asio::redirect_error(use_awaitable, ec));
        }
    }

    awaitable<void> loop() {
        for (;;) {
            switch (co_await next_event()) {
            case Source::incoming: {
                if (!pending_) {
                    end({"The Cast device closed the connection", true});
                    co_return;
                }
                auto message = std::move(*pending_);
                // Moving the message out leaves the optional engaged. It must be emptied before
                // the reader wakes, since the reader tests it to decide whether to go on.
                pending_.reset();
                reader_resume_.cancel();
                if (!co_await apply(core_.on_message(message, Clock::now())))
                    co_return;
                break;
            }
            case Source::commands: {
                // A queue that is ready but yields no text is closed.
                auto text = inputs_.commands->try_pop();
                if (!text) {
                    co_await stop();
                    co_return;
                }
                if (!co_await apply(core_.on_page_text(std::move(*text))))
                    co_return;
                break;
            }
            case Source::tick:
                // Counts from the planned time, not from now, so ticks do not drift. With a 5 s
                // heartbeat, a tick planned for 0 s but handled at 12 s is followed at once by
                // those for 5 s and 10 s, and then by a wait until 15 s.
                next_tick_ += options_.heartbeat;
                if (!co_await apply(core_.on_tick(Clock::now())))
                    co_return;
                break;
            }
        }
    }

    // Carries out one step; false when the session has ended.
    awaitable<bool> apply(SessionStep step) {
        // An ending step is not written, answered or passed on: its other fields are ignored.
        if (step.end) {
            end(*step.end);
            co_return false;
        }
        // The writes come before the start reply, so success is reported only after the CONNECT to
        // the application has been written. If that write fails, the waiting caller hears that the
        // session ended before it started.
        for (const auto& m : step.send)
            if (auto sent = co_await write(m); !sent) {
                end({sent.error().message, false});
                co_return false;
            }
        if (step.started)
            inputs_.start_reply->send(*step.started);
        if (step.page_message)
            (void)inputs_.events.send(
                nlohmann::ordered_json{{"type", "message"}, {"data", *step.page_message}});
        co_return true;
    }

    // The queue closed: the session was stopped. Every step's result is ignored.
    awaitable<void> stop() {
        for (const auto& m : core_.stop_sequence())
            (void)co_await write(m);
        // The reader goes first: the TLS shutdown reads the device's close notification itself.
        stopping_ = true;
        // The reader is either parked on this timer or inside a read, which the cancel() below
        // interrupts.
        reader_resume_.cancel();
        error_code ec;
        if (reader_running_) {
            stream_.next_layer().cancel(ec);
            // The reader resumes on this same strand, so it cannot signal reader_done_ before this
            // wait is in place.
            reader_done_.expires_at(Clock::time_point::max());
            co_await reader_done_.async_wait(asio::redirect_error(use_awaitable, ec));
        }
        {
            // Only the writing side: the close notification goes out without waiting for the
            // device's own, then the TCP stream is shut for sending.
            SSL_set_shutdown(stream_.native_handle(), SSL_RECEIVED_SHUTDOWN);
            Limit limit(strand_, options_.shutdown_limit, [this] { close_socket(); });
            co_await stream_.async_shutdown(asio::redirect_error(use_awaitable, ec));
            stream_.next_layer().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
        }
        end({"stopped", false});
    }

    void close_socket() {
        error_code ec;
        stream_.next_layer().close(ec);
    }

    // Exactly once, whatever the reason.
    void end(const SessionEnd& how) {
        // Later calls do nothing, so the first reason given is the one that the page receives.
        if (ended_)
            return;
        ended_ = true;
        stopping_ = true;
        finish_session(inputs_, how);
        close_socket();
        // Wakes a parked reader so that its coroutine can finish and let go of the session; a read
        // in progress fails through the closed socket.
        reader_resume_.cancel();
    }

    // Declaration order matters, as members are initialised in it: options_ reads inputs_, the
    // stream and timers need strand_, and stream_ refers to the context that tls_ owns and must be
    // destroyed before it.
    CastSessionInputs inputs_;
    CastSessionOptions options_;
    Strand strand_;
    std::shared_ptr<asio::ssl::context> tls_;
    asio::ssl::stream<asio::ip::tcp::socket> stream_;
    asio::steady_timer wake_;
    asio::steady_timer reader_resume_;
    asio::steady_timer reader_done_;
    CastSessionCore core_;
    std::minstd_rand random_;
    std::optional<CastMessage> pending_;
    bool stream_ended_ = false;
    // True from the start, so that stop() also waits for a reader that was spawned but has not run
    // yet.
    bool reader_running_ = true;
    bool stopping_ = false;
    bool notify_armed_ = false;
    bool ended_ = false;
    Clock::time_point next_tick_{};
};

} // namespace

// Without a TLS context the session finishes inside this call, before any CastSession exists, so
// the slot and the start reply must be ready beforehand. Otherwise the object is first owned by a
// shared pointer, which start() needs for shared_from_this().
void run_cast_session(boost::asio::io_context& io, CastSessionInputs inputs) {
    auto tls = CastDeviceCertificate::client_context();
    if (!tls) {
        finish_session(inputs, {tls.error().message, true});
        return;
    }
    std::make_shared<CastSession>(io, std::move(inputs), std::move(*tls))->start();
}

} // namespace quib::cast
