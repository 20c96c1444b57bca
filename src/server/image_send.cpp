#include "server/image_send.hpp"

#include <algorithm>
#include <boost/asio/error.hpp>
#include <boost/beast/http/status.hpp>
#include <cerrno>
#include <fcntl.h>
#include <link.h>
#include <string>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace quib::server {

namespace asio = boost::asio;
namespace http = boost::beast::http;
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

void append_head(std::string& out, const StaticAnswer& answer, std::string_view date) {
    const unsigned version = answer.version();
    const unsigned code = answer.result_int();
    const char status_line[] = {'H',
                                'T',
                                'T',
                                'P',
                                '/',
                                static_cast<char>('0' + version / 10 % 10),
                                '.',
                                static_cast<char>('0' + version % 10),
                                ' ',
                                static_cast<char>('0' + code / 100 % 10),
                                static_cast<char>('0' + code / 10 % 10),
                                static_cast<char>('0' + code % 10),
                                ' '};
    out.append(status_line, sizeof status_line);
    const auto reason = answer.reason();
    if (reason.empty()) {
        const auto standard = http::obsolete_reason(static_cast<http::status>(code));
        out.append(standard.data(), standard.size());
    } else {
        out.append(reason.data(), reason.size());
    }
    out += "\r\n";
    for (const auto& field : answer) {
        const auto name = field.name_string();
        const auto value = field.value();
        out.append(name.data(), name.size());
        out += ": ";
        out.append(value.data(), value.size());
        out += "\r\n";
    }
    out += "Date: ";
    out += date;
    out += "\r\n\r\n";
}

AnswerWriter::Progress AnswerWriter::start(int socket, const StaticAnswer& answer, std::string_view date,
                                           bool from_image) {
    // The buffer keeps its capacity from one answer to the next.
    head_.clear();
    append_head(head_, answer, date);
    head_sent_ = 0;
    body_ = answer.body().data();
    body_left_ = answer.body().size();
    file_at_ = from_image ? image_offset_of(answer) : std::nullopt;
    error_ = {};
    return resume(socket);
}

AnswerWriter::Progress AnswerWriter::resume(int socket) {
    constexpr int flags = MSG_NOSIGNAL | MSG_DONTWAIT;
    while (head_sent_ < head_.size() || body_left_ > 0) {
        const std::size_t head_left = head_.size() - head_sent_;
        ssize_t sent = 0;
        if (file_at_ && head_left > 0) {
            // MSG_MORE: the head leaves in the same segment as the start of the body.
            sent = ::send(socket, head_.data() + head_sent_, head_left, flags | MSG_MORE);
        } else if (file_at_) {
            sent = ::sendfile(socket, ImageFile::get().fd(), &*file_at_, body_left_);
            if (sent == 0) {
                error_ = asio::error::eof;
                return Progress::failed;
            }
        } else {
            iovec parts[2];
            std::size_t count = 0;
            if (head_left > 0)
                parts[count++] = {head_.data() + head_sent_, head_left};
            // sendmsg only reads what the vector points at.
            if (body_left_ > 0)
                parts[count++] = {const_cast<char*>(body_), body_left_};
            msghdr message{};
            message.msg_iov = parts;
            message.msg_iovlen = count;
            sent = ::sendmsg(socket, &message, flags);
        }
        if (sent < 0) {
            const int failure = errno;
            if (failure == EINTR)
                continue;
            if (failure == EAGAIN || failure == EWOULDBLOCK)
                return Progress::blocked;
            error_ = error_code(failure, boost::system::system_category());
            return Progress::failed;
        }
        auto taken = static_cast<std::size_t>(sent);
        const std::size_t of_head = std::min(taken, head_left);
        head_sent_ += of_head;
        taken -= of_head;
        body_ += taken;
        body_left_ -= taken;
    }
    return Progress::done;
}

} // namespace quib::server
