#include "server/session.hpp"

#include "server/handler.hpp"
#include "server/http_date.hpp"
#include "server/image_send.hpp"
#include "server/page_connection.hpp"
#include "server/relay.hpp"
#include "server/relay_pump.hpp"
#include "server/routing.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <cstdint>
#include <limits>
#include <optional>

namespace quib::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

bool is_parse_error(const error_code& ec) {
    return ec.category() == http::make_error_code(http::error::bad_target).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
}

// Every handler holds the session, so it lives exactly as long as work is pending on it.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, std::shared_ptr<const ServerState> state)
        : page_(std::move(socket)), state_(std::move(state)) {}

    void start() {
        // sendfile has no flag of its own for this; asio sets it anyway for its own operations.
        error_code ec;
        page_.stream.socket().native_non_blocking(true, ec);
        image_sends_ = !ec;
        asio::dispatch(page_.stream.get_executor(),
                       [self = shared_from_this()] { self->step([&] { self->read_header(); }); });
    }

private:
    enum class AfterHead { answer, drain_and_relay, relay };
    enum class AfterDrain { answer, relay, next_request };

    void read_header() {
        auto& parser = page_.parser.emplace();
        parser.header_limit(PageConnection::HEADER_LIMIT);
        // No limit: uploads stream through. (Boost 1.74 compares a Content-Length against an empty limit
        // as if it were exceeded, so the largest value stands for none.)
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        http::async_read_header(page_.stream, page_.buffer, parser,
                                [self = shared_from_this()](error_code ec, std::size_t) {
                                    self->step([&] { self->on_header(ec); });
                                });
    }

    void on_header(error_code ec) {
        // Body bytes that came with the head find no buffer yet; they wait in the buffer.
        if (ec == http::error::need_buffer)
            ec = {};
        if (ec) {
            if (!is_parse_error(ec))
                return close();
            page_.keep_alive = false;
            page_.version = 11;
            answer_ = empty_answer(http::status::bad_request);
            return write_answer();
        }
        const auto& request = page_.parser->get();
        page_.version = request.version();
        if (has_unsound_framing(request)) {
            page_.keep_alive = false;
            answer_ = empty_answer(http::status::bad_request);
            return write_answer();
        }
        page_.keep_alive = keeps_connection(request);
        auto decision = handle_request(state_->assets, request, state_->options.public_port);
        if (auto* answer = std::get_if<StaticAnswer>(&decision)) {
            answer_ = std::move(*answer);
            return read_body(AfterHead::answer);
        }
        // A GET or HEAD goes without its body: read it away first.
        const bool bodyless = request.method() == http::verb::get || request.method() == http::verb::head;
        read_body(bodyless ? AfterHead::drain_and_relay : AfterHead::relay);
    }

    // A page that waits to hear "100 Continue" before it sends its body hears it before the body is
    // read, not after its own wait.
    void read_body(AfterHead next) {
        if (!expects_continue(page_.parser->get()) || page_.parser->is_done())
            return body_then(next);
        go_on_.emplace(http::status::continue_, 11);
        http::async_write(page_.stream, *go_on_,
                          [self = shared_from_this(), next](error_code ec, std::size_t) {
                              self->step([&] {
                                  self->go_on_.reset();
                                  if (ec)
                                      return self->close();
                                  self->body_then(next);
                              });
                          });
    }

    void body_then(AfterHead next) {
        switch (next) {
        case AfterHead::answer:
            return drain(AfterDrain::answer);
        case AfterHead::drain_and_relay:
            return drain(AfterDrain::relay);
        case AfterHead::relay:
            return relay();
        }
    }

    // Reads the rest of a request body that nobody takes, so the next request can be read.
    void drain(AfterDrain next) {
        if (page_.parser->is_done()) {
            switch (next) {
            case AfterDrain::answer:
                return write_answer();
            case AfterDrain::relay:
                return relay();
            case AfterDrain::next_request:
                return read_header();
            }
        }
        page_.expect_body_chunk();
        http::async_read(page_.stream, page_.buffer, *page_.parser,
                         [self = shared_from_this(), next](error_code ec, std::size_t) {
                             if (ec == http::error::need_buffer)
                                 ec = {};
                             if (ec)
                                 return self->close();
                             self->step([&] { self->drain(next); });
                         });
    }

    void write_answer() {
        answer_->version(page_.version);
        answer_->keep_alive(page_.keep_alive);
        auto& socket = page_.stream.socket();
        carry_on_writing(writer_.start(socket.native_handle(), *answer_, http_date_now(), image_sends_));
    }

    void carry_on_writing(AnswerWriter::Progress progress) {
        switch (progress) {
        case AnswerWriter::Progress::done:
            return on_answer_written({});
        case AnswerWriter::Progress::failed:
            return on_answer_written(writer_.error());
        case AnswerWriter::Progress::blocked:
            break;
        }
        page_.stream.socket().async_wait(tcp::socket::wait_write, [self = shared_from_this()](error_code ec) {
            self->step([&] {
                if (ec)
                    return self->on_answer_written(ec);
                self->carry_on_writing(self->writer_.resume(self->page_.stream.socket().native_handle()));
            });
        });
    }

    void on_answer_written(error_code ec) {
        answer_.reset();
        if (ec)
            return close();
        next_request();
    }

    // What the page still sends of a request body that was answered before it was read (the
    // service answered or failed first) is read away, so the connection stays in step.
    void next_request() {
        if (!page_.keep_alive)
            return close();
        drain(AfterDrain::next_request);
    }

    void relay() {
        // The pump holds the connection (and with it this session) for as long as it has work on it.
        std::shared_ptr<PageConnection> page(shared_from_this(), &page_);
        auto pump = std::make_shared<RelayPump>(
            std::move(page), *state_->client, state_->options.upstream_origin,
            [self = shared_from_this()](RelayEnd end) { self->step([&] { self->on_relayed(end); }); });
        pump->start();
    }

    void on_relayed(RelayEnd end) {
        switch (end) {
        case RelayEnd::answered:
            return next_request();
        case RelayEnd::unreachable:
            answer_ = unreachable_answer(page_.parser->get().method() == http::verb::head);
            return write_answer();
        case RelayEnd::unusable:
            answer_ = empty_answer(http::status::bad_gateway);
            return write_answer();
        case RelayEnd::aborted:
            return;
        }
    }

    void close() {
        error_code ignored;
        page_.stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    template <class Step>
    void step(Step&& work) {
        run_step(std::forward<Step>(work), [this] {
            // The page gets no answer to this request: it learns so at once, not after its own time-out.
            error_code ignored;
            page_.stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
            page_.stream.socket().close(ignored);
        });
    }

    PageConnection page_;
    std::shared_ptr<const ServerState> state_;
    std::optional<StaticAnswer> answer_;
    AnswerWriter writer_;
    std::optional<http::response<http::empty_body>> go_on_; // "100 Continue" on its way
    // Whether answers may go out with sendfile, which needs the socket in non-blocking mode.
    bool image_sends_ = false;
};

} // namespace

void serve_connection(tcp::socket socket, std::shared_ptr<const ServerState> state) {
    std::make_shared<Session>(std::move(socket), std::move(state))->start();
}

} // namespace quib::server
