#include "server/image_send.hpp"

#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/serializer.hpp>
#include <cerrno>
#include <fcntl.h>
#include <link.h>
#include <memory>
#include <string>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quib::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using error_code = boost::system::error_code;

namespace {

// Below this a body goes with its head in one sendmsg; above it, the copy into the socket buffer
// that sendfile saves costs more than the second system call.
constexpr std::size_t IMAGE_SEND_MIN = std::size_t{8} * 1024;

// Compares bytes of the loaded image with a copy. The segments hold many globals, and the address
// sanitizer poisons the gaps between them; those bytes are mapped and readable, so the comparison
// goes byte by byte outside its checks instead of through an intercepted memcmp.
__attribute__((no_sanitize("address"))) bool same_as_image(const char* copy, std::uintptr_t image,
                                                           std::size_t length) {
    // The loader gives the segments as addresses.
    const auto* bytes = reinterpret_cast<const volatile char*>(image); // NOLINT(performance-no-int-to-ptr)
    for (std::size_t i = 0; i < length; ++i)
        if (bytes[i] != copy[i])
            return false;
    return true;
}

// The head and body of one answer on their way out; it holds itself through the pending wait.
class ImageSend : public std::enable_shared_from_this<ImageSend> {
public:
    ImageSend(asio::ip::tcp::socket& socket, std::string head, off_t offset, std::size_t size,
              std::function<void(error_code)> done)
        : socket_(socket), head_(std::move(head)), at_(offset), left_(size), done_(std::move(done)) {}

    // The head goes with MSG_MORE, so that it leaves in the same segment as the start of the body.
    void pump() {
        const int fd = socket_.native_handle();
        while (head_sent_ < head_.size()) {
            const auto sent = ::send(fd, head_.data() + head_sent_, head_.size() - head_sent_,
                                     MSG_MORE | MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0)
                return blocked();
            head_sent_ += static_cast<std::size_t>(sent);
        }
        while (left_ > 0) {
            const auto sent = ::sendfile(fd, ImageFile::get().fd(), &at_, left_);
            if (sent < 0)
                return blocked();
            if (sent == 0)
                return done_(asio::error::eof);
            left_ -= static_cast<std::size_t>(sent);
        }
        done_({});
    }

private:
    void blocked() {
        const int failure = errno;
        if (failure == EINTR)
            return pump();
        if (failure != EAGAIN && failure != EWOULDBLOCK)
            return done_(error_code(failure, boost::system::system_category()));
        socket_.async_wait(asio::ip::tcp::socket::wait_write, [self = shared_from_this()](error_code ec) {
            if (ec)
                return self->done_(ec);
            self->pump();
        });
    }

    asio::ip::tcp::socket& socket_;
    std::string head_;
    std::size_t head_sent_ = 0;
    off_t at_;
    std::size_t left_;
    std::function<void(error_code)> done_;
};

// A writable segment can differ from the file (relocations, data), so only read-only ones count.
int collect_segments(dl_phdr_info* info, std::size_t, void* out) {
    auto& segments = *static_cast<std::vector<ImageFile::Segment>*>(out);
    for (std::size_t i = 0; i < info->dlpi_phnum; ++i) {
        const auto& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || (header.p_flags & PF_W) != 0 || header.p_filesz == 0)
            continue;
        const std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
        segments.push_back({begin, begin + header.p_filesz, static_cast<off_t>(header.p_offset)});
    }
    // The first object is the program itself; libraries are not in its file.
    return 1;
}

} // namespace

const ImageFile& ImageFile::get() {
    static const ImageFile image;
    return image;
}

// The descriptor stays open for the life of the process, as the image does.
ImageFile::ImageFile() {
    fd_ = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    dl_iterate_phdr(&collect_segments, &segments_);
    // Only a file that holds what is loaded may stand in for it: both ends of each segment must match.
    std::erase_if(segments_, [this](const Segment& segment) { return !matches(segment); });
    if (segments_.empty()) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::optional<off_t> ImageFile::offset_of(const char* data, std::size_t size) const {
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    for (const auto& segment : segments_)
        if (begin >= segment.begin && begin < segment.end && size <= segment.end - begin)
            return static_cast<off_t>(segment.offset + (begin - segment.begin));
    return std::nullopt;
}

bool ImageFile::matches(const Segment& segment) const {
    constexpr std::size_t PROBE = 4096;
    const std::size_t size = segment.end - segment.begin;
    const std::size_t length = std::min(size, PROBE);
    const std::size_t ends[] = {0, size - length};
    char copy[PROBE];
    for (std::size_t at : ends) {
        const auto got = ::pread(fd_, copy, length, segment.offset + static_cast<off_t>(at));
        if (got != static_cast<ssize_t>(length) || !same_as_image(copy, segment.begin + at, length))
            return false;
    }
    return true;
}

std::optional<off_t> image_offset_of(const StaticAnswer& answer) {
    const auto& body = answer.body();
    if (body.size() < IMAGE_SEND_MIN)
        return std::nullopt;
    const auto& image = ImageFile::get();
    if (image.fd() < 0)
        return std::nullopt;
    return image.offset_of(body.data(), body.size());
}

void send_from_image(asio::ip::tcp::socket& socket, StaticAnswer& answer, off_t offset,
                     std::function<void(error_code)> done) {
    http::response_serializer<http::span_body<const char>> serializer(answer);
    serializer.split(true);
    std::string head;
    error_code ec;
    while (!ec && !serializer.is_header_done()) {
        std::size_t taken = 0;
        serializer.next(ec, [&](error_code&, const auto& buffers) {
            for (const auto buffer : beast::buffers_range_ref(buffers))
                head.append(static_cast<const char*>(buffer.data()), buffer.size());
            taken = beast::buffer_bytes(buffers);
        });
        if (!ec)
            serializer.consume(taken);
    }
    if (ec)
        return done(ec);
    std::make_shared<ImageSend>(socket, std::move(head), offset, answer.body().size(), std::move(done))
        ->pump();
}

} // namespace quib::server
