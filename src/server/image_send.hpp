#pragma once
// Static answers written straight to the socket: the head formatted into a buffer that the
// connection keeps, sent in one sendmsg with a small body; a large built-in file follows its head
// with sendfile, which takes the bytes from the page cache to the socket without a copy into the
// socket buffer (for large files most of the cost of an answer).
#include "server/file_responder.hpp"

#include <boost/system/error_code.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// Appends the answer's head as the HTTP library writes it (status line, the fields in their order,
// the empty line), with a Date header of `date` after the answer's own fields.
void append_head(std::string& out, const StaticAnswer& answer, std::string_view date);

// Writes one answer at a time on a connection's socket, without blocking: each step sends what the
// socket takes and says whether the answer is out, the socket is full (wait until it is writable,
// then resume) or sending failed. The answer's body must stay put until the answer is out.
class AnswerWriter {
public:
    enum class Progress { done, blocked, failed };

    // `from_image`: the socket is in non-blocking mode, which sendfile needs (it has no flag of its
    // own for that); without it every body goes by sendmsg.
    Progress start(int socket, const StaticAnswer& answer, std::string_view date, bool from_image);
    Progress resume(int socket);
    // Why the last step failed.
    boost::system::error_code error() const { return error_; }

private:
    std::string head_;
    std::size_t head_sent_ = 0;
    const char* body_ = nullptr;
    std::size_t body_left_ = 0;
    // Where the rest of the body lies in the program file, when it goes by sendfile.
    std::optional<off_t> file_at_;
    boost::system::error_code error_;
};

} // namespace quib::server
