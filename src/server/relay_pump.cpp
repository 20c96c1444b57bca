#include "server/relay_pump.hpp"

#include "server/http_date.hpp"
#include "server/relay.hpp"
#include "server/text.hpp"

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <utility>

namespace quib::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using error_code = boost::system::error_code;

RelayPump::RelayPump(std::shared_ptr<PageConnection> page, HttpClient& client,
                     std::string_view upstream_origin, Done done)
    : page_(std::move(page)), client_(client), upstream_origin_(upstream_origin), done_(std::move(done)),
      hold_(page_->stream.get_executor()) {}

RelayPump::~RelayPump() {
    drop_exchange();
}

void RelayPump::start() {
    auto& parser = *page_->parser;
    UploadMode mode = UploadMode::none;
    std::uint64_t length = 0;
    if (parser.chunked()) {
        mode = UploadMode::chunked;
    } else if (auto declared = parser.content_length()) {
        mode = UploadMode::sized;
        length = *declared;
    }
    auto upstream = upstream_request(upstream_origin_, parser.get(), mode, length);
    head_request_ = parser.get().method() == http::verb::head;
    upload_ = upstream.upload == UploadMode::none ? Upload::finished : Upload::reading;
    auto wake = [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->step([&] { self->on_news(); });
    };
    exchange_ = client_.start(upstream, std::move(wake));
    if (upload_ == Upload::finished)
        return watch_page();
    if (page_->parser->is_done()) {
        exchange_->end_upload();
        upload_ = Upload::finished;
        return watch_page();
    }
    read_upload();
}

void RelayPump::on_news() {
    if (ending_ || !exchange_)
        return;
    exchange_->acknowledge_wake();
    if (upload_ == Upload::waiting_room && exchange_->upload_has_room())
        read_upload();
    pump_answer();
}

// async_read_some, not async_read: each piece goes on as soon as it arrives, instead of waiting for
// a full buffer.
void RelayPump::read_upload() {
    upload_ = Upload::reading;
    page_->expect_body_chunk();
    http::async_read_some(page_->stream, page_->buffer, *page_->parser,
                          [self = shared_from_this()](error_code ec, std::size_t) {
                              self->step([&] { self->on_upload(ec); });
                          });
}

void RelayPump::on_upload(error_code ec) {
    if (ending_ == RelayEnd::aborted)
        return;
    if (ending_) {
        // Read while the relay was ending: the bytes are not the service's any more. A page that
        // has stopped sending, or sent what cannot be read, gets its answer on a connection that
        // then ends: nothing more can be read from it.
        if (ec && ec != asio::error::operation_aborted && ec != http::error::need_buffer)
            page_->keep_alive = false;
        upload_ = Upload::stopped;
        return report_when_idle();
    }
    if (ec == http::error::need_buffer)
        ec = {};
    if (ec)
        return abort();
    const std::size_t got = page_->body_chunk_read();
    const bool room =
        got > 0 ? exchange_->push_upload({page_->chunk.get(), got}) : exchange_->upload_has_room();
    if (page_->parser->is_done()) {
        exchange_->end_upload();
        upload_ = Upload::finished;
        return watch_page();
    }
    if (room)
        read_upload();
    else {
        upload_ = Upload::waiting_room;
        hold();
    }
}

// A small answer that arrived whole leaves in one write, head, body and end together; otherwise the
// head goes first and the body follows as it arrives, its last bytes together with its end.
void RelayPump::pump_answer() {
    if (ending_ || answer_ == Answer::writing || !exchange_)
        return;
    const bool head_pending = answer_ == Answer::awaiting_head;
    if (head_pending) {
        auto head = exchange_->take_head();
        if (!head) {
            if (exchange_->finished())
                finish(exchange_->malformed() ? RelayEnd::unusable : RelayEnd::unreachable);
            return;
        }
        auto answer = relay_answer_head(*head, head_request_, page_->version);
        if (!answer)
            return finish(RelayEnd::unusable);
        head_ = std::make_unique<RelayAnswerHead>(std::move(*answer));
        prepare_head();
        const auto finished = exchange_->finished();
        if (!finished || !*finished)
            return write_head();
    }
    // Looked at before the bytes are taken: taking them may let more arrive, and the end too.
    const auto finished = exchange_->finished();
    // Bytes of an answer without a body (HEAD, 204, 304) are not the page's.
    const bool bytes = exchange_->take_body(sending_) && head_->has_body;
    const bool last = finished && *finished;
    if (!bytes && !last) {
        // A body cut short by the service can only be told to the page by closing.
        if (finished)
            abort();
        return;
    }
    if (last)
        drop_exchange();
    if (!head_pending && !head_->has_body) {
        answer_ = Answer::complete;
        return finish(RelayEnd::answered);
    }
    write(bytes, last);
}

void RelayPump::prepare_head() {
    auto& message = head_->message;
    if (head_->must_close)
        page_->keep_alive = false;
    message.keep_alive(page_->keep_alive);
    if (message.find(http::field::date) == message.end())
        message.set(http::field::date, to_beast(http_date_now()));
    serializer_ = std::make_unique<http::response_serializer<http::buffer_body>>(message);
}

void RelayPump::write_head() {
    head_->message.body().data = nullptr;
    head_->message.body().more = head_->has_body;
    answer_ = Answer::writing;
    http::async_write_header(page_->stream, *serializer_,
                             [self = shared_from_this()](error_code ec, std::size_t) {
                                 self->step([&] { self->on_written(ec, false); });
                             });
}

// The bytes that arrived, and with the last of them the end of the body (the final chunk of a
// chunked one); a last write may have no bytes of its own.
void RelayPump::write(bool bytes, bool last) {
    auto& body = head_->message.body();
    body.data = bytes ? sending_.data() : nullptr;
    body.size = bytes ? sending_.size() : 0;
    body.more = head_->has_body && !last;
    answer_ = Answer::writing;
    http::async_write(page_->stream, *serializer_,
                      [self = shared_from_this(), last](error_code ec, std::size_t) {
                          self->step([&] { self->on_written(ec, last); });
                      });
}

void RelayPump::on_written(error_code ec, bool last) {
    if (ending_ == RelayEnd::aborted)
        return;
    if (ec == http::error::need_buffer)
        ec = {};
    if (ec)
        return abort();
    if (last) {
        answer_ = Answer::complete;
        return finish(RelayEnd::answered);
    }
    answer_ = Answer::streaming;
    pump_answer();
}

// While the answer is outstanding and the page sends nothing more, a read stays out so that a page
// that goes away ends the service's transfer too (an event stream would run on for ever).
void RelayPump::watch_page() {
    if (watch_ != Watch::off || ending_)
        return;
    watch_ = Watch::reading;
    page_->stream.async_read_some(page_->buffer.prepare(4096),
                                  [self = shared_from_this()](error_code ec, std::size_t n) {
                                      self->watch_ = Watch::off;
                                      self->step([&] { self->on_page_news(ec, n); });
                                  });
}

void RelayPump::on_page_news(error_code ec, std::size_t n) {
    if (ending_ == RelayEnd::aborted)
        return;
    if (!ec) {
        // The page's next request, sent early: it waits in the buffer for its turn. The watch goes
        // on, so that a page that goes away after it still ends the service's transfer; only a page
        // that sends more than a request head ahead is left unread until its turn.
        page_->buffer.commit(n);
        if (ending_)
            return report_when_idle();
        if (page_->buffer.size() < PageConnection::HEADER_LIMIT)
            return watch_page();
        return hold();
    }
    if (ec == asio::error::operation_aborted && ending_)
        return report_when_idle();
    abort();
}

void RelayPump::finish(RelayEnd end) {
    ending_ = end;
    drop_exchange();
    if (upload_ == Upload::waiting_room)
        upload_ = Upload::stopped;
    // No write is out here; the reads that are end at once. After a whole answer on a connection
    // that stays open with nothing more waiting in the buffer, the watch is the read of the next
    // request instead: what it brings waits in the buffer for the session (on_page_news), and the
    // pump reports once it is back.
    const bool next_request_read =
        end == RelayEnd::answered && page_->keep_alive && page_->buffer.size() == 0;
    if (upload_ == Upload::reading || (watch_ == Watch::reading && !next_request_read)) {
        error_code ignored;
        page_->stream.socket().cancel(ignored);
    }
    report_when_idle();
}

void RelayPump::report_when_idle() {
    if (upload_ == Upload::reading || watch_ == Watch::reading)
        return;
    serializer_.reset();
    if (auto done = std::exchange(done_, nullptr))
        done(*ending_);
}

// The connection ends without a clean answer; the service's transfer goes with it.
void RelayPump::abort() {
    if (ending_ == RelayEnd::aborted)
        return;
    ending_ = RelayEnd::aborted;
    drop_exchange();
    error_code ignored;
    page_->stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    page_->stream.socket().close(ignored);
    if (auto done = std::exchange(done_, nullptr))
        done(RelayEnd::aborted);
}

// The service's news reaches the pump by wakes that hold it only weakly; while no operation of its
// own is out on the connection, this wait keeps it. Like every pending operation, the wait ends with
// the runtime, and the transfer with it.
void RelayPump::hold() {
    if (held_ || !exchange_)
        return;
    held_ = true;
    hold_.expires_at(asio::steady_timer::time_point::max());
    hold_.async_wait([self = shared_from_this()](error_code) {});
}

template <class Step>
void RelayPump::step(Step&& work) {
    run_step(std::forward<Step>(work), [this] { abort(); });
}

void RelayPump::drop_exchange() {
    if (exchange_) {
        exchange_->cancel();
        exchange_.reset();
    }
    if (std::exchange(held_, false))
        hold_.cancel();
}

} // namespace quib::server
