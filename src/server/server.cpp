#include "server/server.hpp"

#include "common/runtime.hpp"
#include "server/handler.hpp"
#include "server/http_client.hpp"
#include "server/http_date.hpp"
#include "server/relay.hpp"

#include <array>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <link.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace quib::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

// The service's cookies alone can pass Beast's default of 8 KiB.
constexpr std::uint32_t HEADER_LIMIT = 64 * 1024;
constexpr std::size_t BODY_CHUNK = 64 * 1024;

struct ServerState {
    const AssetProvider& assets;
    std::shared_ptr<HttpClient> client;
    ServerOptions options;
};

// Below this a body goes with its head in one sendmsg; above it, the copy into the socket buffer
// that sendfile saves costs more than the second system call.
constexpr std::size_t IMAGE_SEND_MIN = 8 * 1024;

// The read-only segments of the program image where they lie in its file. A built-in file sent with
// sendfile from there goes from the page cache to the socket without a copy into the socket buffer,
// which for large files is most of the cost of an answer.
class ImageFile {
public:
    static const ImageFile& get() {
        static const ImageFile image;
        return image;
    }

    int fd() const { return fd_; }

    // Where the file holds exactly these loaded bytes, if it does.
    std::optional<off_t> offset_of(const char* data, std::size_t size) const {
        const auto begin = reinterpret_cast<std::uintptr_t>(data);
        for (const auto& segment : segments_)
            if (begin >= segment.begin && begin < segment.end && size <= segment.end - begin)
                return static_cast<off_t>(segment.offset + (begin - segment.begin));
        return std::nullopt;
    }

private:
    struct Segment {
        std::uintptr_t begin;
        std::uintptr_t end;
        off_t offset;
    };

    // The descriptor stays open for the life of the process, as the image does.
    ImageFile() {
        fd_ = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            return;
        dl_iterate_phdr(&ImageFile::collect, this);
        // Only a file that holds what is loaded may stand in for it: both ends of each segment must
        // match.
        std::erase_if(segments_, [this](const Segment& segment) { return !matches(segment); });
        if (segments_.empty()) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    // A writable segment can differ from the file (relocations, data), so only read-only ones count.
    static int collect(dl_phdr_info* info, std::size_t, void* self) {
        auto& image = *static_cast<ImageFile*>(self);
        for (std::size_t i = 0; i < info->dlpi_phnum; ++i) {
            const auto& header = info->dlpi_phdr[i];
            if (header.p_type != PT_LOAD || (header.p_flags & PF_W) != 0 || header.p_filesz == 0)
                continue;
            const std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
            image.segments_.push_back({begin, begin + header.p_filesz, static_cast<off_t>(header.p_offset)});
        }
        // The first object is the program itself; libraries are not in its file.
        return 1;
    }

    bool matches(const Segment& segment) const {
        constexpr std::size_t PROBE = 4096;
        const std::size_t size = segment.end - segment.begin;
        const std::size_t length = std::min(size, PROBE);
        const std::size_t ends[] = {0, size - length};
        char copy[PROBE];
        for (std::size_t at : ends) {
            const auto got = ::pread(fd_, copy, length, segment.offset + static_cast<off_t>(at));
            if (got != static_cast<ssize_t>(length) ||
                std::memcmp(copy, reinterpret_cast<const char*>(segment.begin + at), length) != 0)
                return false;
        }
        return true;
    }

    int fd_ = -1;
    std::vector<Segment> segments_;
};

bool is_parse_error(const error_code& ec) {
    return ec.category() == http::make_error_code(http::error::bad_target).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
}

// One connection from a page: requests one after another, each answered in full before the next is
// read. Every handler holds the session, so it lives exactly as long as work is pending on it.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, std::shared_ptr<const ServerState> state)
        : stream_(std::move(socket)), state_(std::move(state)), chunk_(new char[BODY_CHUNK]),
          relay_hold_(stream_.get_executor()) {}

    ~Session() {
        if (exchange_)
            exchange_->cancel();
    }

    void start() {
        // sendfile has no flag of its own for this; asio sets it anyway for its own operations.
        error_code ec;
        stream_.socket().native_non_blocking(true, ec);
        image_sends_ = !ec;
        asio::dispatch(stream_.get_executor(),
                       beast::bind_front_handler(&Session::read_header, shared_from_this()));
    }

private:
    enum class AfterDrain { answer, relay };

    void read_header() {
        parser_.emplace();
        parser_->header_limit(HEADER_LIMIT);
        // No limit: uploads stream through. (Boost 1.74 compares a Content-Length against an empty limit
        // as if it were exceeded, so the largest value stands for none.)
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        http::async_read_header(stream_, buffer_, *parser_,
                                beast::bind_front_handler(&Session::on_header, shared_from_this()));
    }

    void on_header(error_code ec, std::size_t) {
        // Body bytes that came with the head find no buffer yet; they wait in buffer_.
        if (ec == http::error::need_buffer)
            ec = {};
        if (ec) {
            if (!is_parse_error(ec))
                return close();
            keep_alive_ = false;
            version_ = 11;
            answer_ = empty_answer(http::status::bad_request);
            return write_answer();
        }
        const auto& request = parser_->get();
        keep_alive_ = request.keep_alive();
        version_ = request.version();
        auto decision = handle_request(state_->assets, request, state_->options.public_port);
        if (auto* answer = std::get_if<StaticAnswer>(&decision)) {
            answer_ = std::move(*answer);
            return drain(AfterDrain::answer);
        }
        // A GET or HEAD goes without its body: read it away first.
        const bool bodyless = request.method() == http::verb::get || request.method() == http::verb::head;
        if (bodyless)
            return drain(AfterDrain::relay);
        begin_relay();
    }

    // Reads the rest of a request body that nobody takes, so the next request can be read.
    void drain(AfterDrain next) {
        if (parser_->is_done())
            return next == AfterDrain::answer ? write_answer() : begin_relay();
        parser_->get().body().data = chunk_.get();
        parser_->get().body().size = BODY_CHUNK;
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this(), next](error_code ec, std::size_t) {
                             if (ec == http::error::need_buffer)
                                 ec = {};
                             if (ec)
                                 return self->close();
                             self->drain(next);
                         });
    }

    void write_answer() {
        answer_->version(version_);
        answer_->keep_alive(keep_alive_ && upload_done_);
        answer_->set(http::field::date, format_http_date(std::chrono::system_clock::now()));
        if (auto offset = image_offset())
            return send_from_image(*offset);
        http::async_write(stream_, *answer_,
                          beast::bind_front_handler(&Session::on_answer_written, shared_from_this()));
    }

    std::optional<off_t> image_offset() const {
        const auto& body = answer_->body();
        if (!image_sends_ || body.size() < IMAGE_SEND_MIN)
            return std::nullopt;
        const auto& image = ImageFile::get();
        if (image.fd() < 0)
            return std::nullopt;
        return image.offset_of(body.data(), body.size());
    }

    // The head goes with MSG_MORE, so that it leaves in the same segment as the start of the body.
    void send_from_image(off_t offset) {
        http::response_serializer<http::span_body<const char>> serializer(*answer_);
        serializer.split(true);
        head_bytes_.clear();
        error_code ec;
        while (!ec && !serializer.is_header_done()) {
            std::size_t taken = 0;
            serializer.next(ec, [&](error_code&, const auto& buffers) {
                for (const auto buffer : beast::buffers_range_ref(buffers))
                    head_bytes_.append(static_cast<const char*>(buffer.data()), buffer.size());
                taken = beast::buffer_bytes(buffers);
            });
            if (!ec)
                serializer.consume(taken);
        }
        if (ec)
            return on_answer_written(ec, 0);
        head_sent_ = 0;
        image_at_ = offset;
        image_left_ = answer_->body().size();
        pump_image();
    }

    void pump_image() {
        const int fd = stream_.socket().native_handle();
        while (head_sent_ < head_bytes_.size()) {
            const auto sent = ::send(fd, head_bytes_.data() + head_sent_, head_bytes_.size() - head_sent_,
                                     MSG_MORE | MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0)
                return image_blocked();
            head_sent_ += static_cast<std::size_t>(sent);
        }
        while (image_left_ > 0) {
            const auto sent = ::sendfile(fd, ImageFile::get().fd(), &image_at_, image_left_);
            if (sent < 0)
                return image_blocked();
            if (sent == 0)
                return on_answer_written(asio::error::eof, 0);
            image_left_ -= static_cast<std::size_t>(sent);
        }
        on_answer_written({}, 0);
    }

    void image_blocked() {
        const int failure = errno;
        if (failure == EINTR)
            return pump_image();
        if (failure != EAGAIN && failure != EWOULDBLOCK)
            return on_answer_written(error_code(failure, boost::system::system_category()), 0);
        stream_.socket().async_wait(tcp::socket::wait_write, [self = shared_from_this()](error_code ec) {
            if (ec)
                return self->on_answer_written(ec, 0);
            self->pump_image();
        });
    }

    void on_answer_written(error_code ec, std::size_t) {
        answer_.reset();
        if (ec)
            return close();
        next_request();
    }

    void next_request() {
        if (!keep_alive_ || !upload_done_ || must_close_)
            return close();
        if (monitor_pending_) {
            // The watch for the page going away still has a read out; it must end before the next
            // request's read starts.
            resume_after_monitor_ = true;
            error_code ignored;
            stream_.socket().cancel(ignored);
            return;
        }
        read_header();
    }

    // ---- relay

    void begin_relay() {
        const auto& request = parser_->get();
        UploadMode mode = UploadMode::none;
        std::uint64_t length = 0;
        if (parser_->chunked()) {
            mode = UploadMode::chunked;
        } else if (auto declared = parser_->content_length()) {
            mode = UploadMode::sized;
            length = *declared;
        }
        auto upstream = upstream_request(state_->options.upstream_origin, request, mode, length);
        const bool uploads = upstream.upload != UploadMode::none;
        auto wake = [executor = stream_.get_executor(), weak = weak_from_this()] {
            asio::post(executor, [weak] {
                if (auto self = weak.lock())
                    self->on_relay_news();
            });
        };
        exchange_ = state_->client->start(std::move(upstream), std::move(wake));
        // The news of the service arrives by a post that holds the session only weakly; while a
        // relayed request is open, this wait keeps the session (and, like every pending operation,
        // ends with the runtime).
        relay_hold_.expires_at(asio::steady_timer::time_point::max());
        relay_hold_.async_wait([self = shared_from_this()](error_code) {});
        must_close_ = false;
        head_written_ = false;
        upload_done_ = !uploads || parser_->is_done();
        if (uploads && upload_done_)
            exchange_->end_upload();
        if (!upload_done_)
            read_upload();
        else
            watch_page();
    }

    // async_read_some, not async_read: each piece goes on as soon as it arrives, instead of waiting
    // for a full buffer.
    void read_upload() {
        parser_->get().body().data = chunk_.get();
        parser_->get().body().size = BODY_CHUNK;
        http::async_read_some(stream_, buffer_, *parser_,
                              beast::bind_front_handler(&Session::on_upload, shared_from_this()));
    }

    void on_upload(error_code ec, std::size_t) {
        if (ec == http::error::need_buffer)
            ec = {};
        if (ec || !exchange_)
            return abort();
        const std::size_t got = BODY_CHUNK - parser_->get().body().size;
        bool room = got > 0 ? exchange_->push_upload({chunk_.get(), got}) : exchange_->upload_has_room();
        if (parser_->is_done()) {
            exchange_->end_upload();
            upload_done_ = true;
            return watch_page();
        }
        if (room)
            read_upload();
        else
            upload_blocked_ = true;
    }

    void on_relay_news() {
        if (!exchange_)
            return;
        exchange_->acknowledge_wake();
        if (upload_blocked_ && exchange_->upload_has_room()) {
            upload_blocked_ = false;
            read_upload();
        }
        pump_answer();
    }

    void pump_answer() {
        if (writing_ || !exchange_)
            return;
        if (!head_written_) {
            if (auto head = exchange_->take_head()) {
                relay_ = std::make_unique<RelayAnswerHead>(
                    relay_answer_head(*head, parser_->get().method() == http::verb::head, version_));
                auto& message = relay_->message;
                must_close_ = relay_->must_close;
                message.keep_alive(keep_alive_ && !must_close_);
                if (message.find(http::field::date) == message.end())
                    message.set(http::field::date, format_http_date(std::chrono::system_clock::now()));
                message.body().data = nullptr;
                message.body().more = relay_->has_body;
                serializer_ = std::make_unique<http::response_serializer<http::buffer_body>>(message);
                writing_ = true;
                http::async_write_header(
                    stream_, *serializer_,
                    beast::bind_front_handler(&Session::on_relay_written, shared_from_this()));
                return;
            }
            if (exchange_->finished()) {
                // Nothing arrived from the service: the page gets the unreachable answer.
                end_exchange();
                answer_ = unreachable_answer(parser_->get().method() == http::verb::head);
                return write_answer();
            }
            return;
        }
        if (exchange_->take_body(sending_) && relay_->has_body) {
            relay_->message.body().data = sending_.data();
            relay_->message.body().size = sending_.size();
            relay_->message.body().more = true;
            writing_ = true;
            http::async_write(stream_, *serializer_,
                              beast::bind_front_handler(&Session::on_relay_written, shared_from_this()));
            return;
        }
        auto finished = exchange_->finished();
        if (!finished)
            return;
        // A body cut short by the service can only be told to the page by closing.
        if (!*finished)
            return abort();
        end_exchange();
        if (!relay_->has_body)
            return relay_complete();
        relay_->message.body().data = nullptr;
        relay_->message.body().size = 0;
        relay_->message.body().more = false;
        writing_ = true;
        http::async_write(stream_, *serializer_, [self = shared_from_this()](error_code ec, std::size_t) {
            self->writing_ = false;
            if (ec && ec != http::error::need_buffer)
                return self->abort();
            self->relay_complete();
        });
    }

    void on_relay_written(error_code ec, std::size_t) {
        writing_ = false;
        if (ec == http::error::need_buffer)
            ec = {};
        if (ec)
            return abort();
        head_written_ = true;
        pump_answer();
    }

    void relay_complete() {
        serializer_.reset();
        relay_.reset();
        next_request();
    }

    // While a relayed answer is outstanding and the page sends nothing more, a read stays out so that
    // a page that goes away ends the service's transfer too (an event stream would run on for ever).
    void watch_page() {
        if (monitor_pending_ || closed_)
            return;
        monitor_pending_ = true;
        stream_.async_read_some(
            buffer_.prepare(4096), [self = shared_from_this()](error_code ec, std::size_t n) {
                self->monitor_pending_ = false;
                if (!ec) {
                    // The page's next request, sent early: it waits in the buffer for its turn.
                    self->buffer_.commit(n);
                    if (std::exchange(self->resume_after_monitor_, false))
                        self->read_header();
                    return;
                }
                if (ec == asio::error::operation_aborted && std::exchange(self->resume_after_monitor_, false))
                    return self->read_header();
                self->abort();
            });
    }

    // Drops the service's transfer (a finished one just goes).
    void end_exchange() {
        if (exchange_) {
            exchange_->cancel();
            exchange_.reset();
        }
        relay_hold_.cancel();
    }

    // The connection ends without a clean answer; the service's transfer goes with it.
    void abort() {
        end_exchange();
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.socket().close(ignored);
        closed_ = true;
    }

    void close() {
        end_exchange();
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        if (monitor_pending_)
            stream_.socket().cancel(ignored);
        closed_ = true;
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::shared_ptr<const ServerState> state_;
    std::unique_ptr<char[]> chunk_;
    std::optional<http::request_parser<http::buffer_body>> parser_;
    bool keep_alive_ = true;
    unsigned version_ = 11;
    std::optional<StaticAnswer> answer_;
    bool image_sends_ = false;
    std::string head_bytes_;
    std::size_t head_sent_ = 0;
    off_t image_at_ = 0;
    std::size_t image_left_ = 0;

    std::shared_ptr<Exchange> exchange_;
    std::unique_ptr<RelayAnswerHead> relay_;
    std::unique_ptr<http::response_serializer<http::buffer_body>> serializer_;
    std::string sending_;
    bool head_written_ = false;
    bool writing_ = false;
    bool must_close_ = false;
    bool upload_done_ = true;
    bool upload_blocked_ = false;
    bool monitor_pending_ = false;
    bool resume_after_monitor_ = false;
    bool closed_ = false;
    asio::steady_timer relay_hold_;
};

class AcceptLoop : public std::enable_shared_from_this<AcceptLoop> {
public:
    AcceptLoop(asio::io_context& io, tcp::acceptor acceptor, std::shared_ptr<const ServerState> state)
        : io_(io), acceptor_(std::move(acceptor)), state_(std::move(state)), pause_(io) {}

    void accept() {
        acceptor_.async_accept(asio::make_strand(io_),
                               beast::bind_front_handler(&AcceptLoop::on_accept, shared_from_this()));
    }

private:
    void on_accept(error_code ec, tcp::socket socket) {
        if (ec) {
            if (auto pause = accept_pause(ec)) {
                pause_.expires_after(*pause);
                pause_.async_wait([self = shared_from_this()](error_code) { self->accept(); });
                return;
            }
            return accept();
        }
        error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        std::make_shared<Session>(std::move(socket), state_)->start();
        accept();
    }

    asio::io_context& io_;
    tcp::acceptor acceptor_;
    std::shared_ptr<const ServerState> state_;
    asio::steady_timer pause_;
};

void accept_loop(asio::io_context& io, int v4, int v6, std::shared_ptr<const ServerState> state) {
    tcp::acceptor a4(io), a6(io);
    error_code ec;
    a4.assign(tcp::v4(), v4, ec);
    if (ec)
        ::close(v4);
    if (v6 >= 0) {
        error_code ec6;
        a6.assign(tcp::v6(), v6, ec6);
        if (ec6)
            ::close(v6);
        if (!ec)
            ec = ec6;
    }
    if (ec) {
        std::fprintf(stderr, "Quib: unable to serve on port %u\n", unsigned{state->options.public_port});
        return;
    }
    std::make_shared<AcceptLoop>(io, std::move(a4), state)->accept();
    if (a6.is_open())
        std::make_shared<AcceptLoop>(io, std::move(a6), state)->accept();
}

} // namespace

result<void> start_server(Runtime& runtime, const AssetProvider& assets, Listener listener,
                          ServerOptions options) {
    auto client = HttpClient::create(ClientSettings{options.extra_ca_file});
    if (!client)
        return tl::unexpected(client.error());
    auto state =
        std::make_shared<const ServerState>(ServerState{assets, std::move(*client), std::move(options)});
    auto [v4, v6] = listener.release();
    auto& io = runtime.io();
    asio::post(io, [&io, v4 = v4, v6 = v6, state] { accept_loop(io, v4, v6, state); });
    return {};
}

} // namespace quib::server
