#pragma once
// Built-in files sent straight from the program's own file: sendfile takes the bytes from the page
// cache to the socket without a copy into the socket buffer, which for large files is most of the
// cost of an answer.
#include "server/file_responder.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace quib::server {

// The read-only segments of the program image where they lie in its file.
class ImageFile {
public:
    static const ImageFile& get();

    // The open program file, or -1 when no segment of it could stand in for what is loaded.
    int fd() const { return fd_; }

    // Where the file holds exactly these loaded bytes, if it does.
    std::optional<off_t> offset_of(const char* data, std::size_t size) const;

    struct Segment {
        std::uintptr_t begin;
        std::uintptr_t end;
        off_t offset;
    };

private:
    ImageFile();
    bool matches(const Segment& segment) const;

    int fd_ = -1;
    std::vector<Segment> segments_;
};

// Where the answer's body lies in the program file, when it is worth sending from there: small
// bodies go with their head in one write instead.
std::optional<off_t> image_offset_of(const StaticAnswer& answer);

// Writes the answer's head and then its body from the program file at `offset`. The socket must be
// in non-blocking mode; `done` runs once, on the socket's executor or inline.
void send_from_image(boost::asio::ip::tcp::socket& socket, StaticAnswer& answer, off_t offset,
                     std::function<void(boost::system::error_code)> done);

} // namespace quib::server
