// Static answers written straight to the socket: the head must be the HTTP library's, the offsets
// found in the program's own file must hold the loaded bytes, and an answer must arrive whole, also
// when the socket's buffer fills up.
#include "server/image_send.hpp"

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/serializer.hpp>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quib::server {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// 204813 bytes: fifty blocks of 4096 and 13 more, so the size is no multiple of a block and far
// exceeds the 16 KiB socket buffers asked for below.
constexpr std::size_t IMAGE_BYTES = 200 * 1024 + 13;

// Byte 0 is 'a' and byte 1 is 'h'; i / 4096 adds one more step per block, so byte 4096 is (28672 +
// 1) % 26 = 21, a 'v'. Neighbouring blocks thus start differently, and an offset that is wrong by
// one block is noticed.
constexpr std::array<char, IMAGE_BYTES> make_image_bytes() {
    std::array<char, IMAGE_BYTES> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return bytes;
}

// Read-only data of the test program itself, as a built-in file is of the program.
constexpr std::array<char, IMAGE_BYTES> IMAGE_DATA = make_image_bytes();

// The body only points at the data, which must outlive the answer. That address is also what
// decides whether the answer can be sent from the program's file.
StaticAnswer answer_with(const char* data, std::size_t size) {
    StaticAnswer answer{http::status::ok, 11};
    answer.set(http::field::content_type, "application/octet-stream");
    answer.content_length(size);
    answer.body() = {data, size};
    return answer;
}

TEST(ImageFile, FindsTheLoadedBytesInTheProgramFile) {
    const auto& image = ImageFile::get();
    ASSERT_GE(image.fd(), 0);
    auto offset = image.offset_of(IMAGE_DATA.data(), IMAGE_DATA.size());
    ASSERT_TRUE(offset);
    std::string read(4096, '\0');
    // The start of the last 4096 bytes, 200717 past the first one. Checking both ends shows that
    // the whole range lies in one piece in the file.
    const off_t last = *offset + static_cast<off_t>(IMAGE_DATA.size() - read.size());
    for (off_t at : {*offset, last}) {
        ASSERT_EQ(::pread(image.fd(), read.data(), read.size(), at), static_cast<ssize_t>(read.size()));
        EXPECT_EQ(read, std::string(IMAGE_DATA.data() + (at - *offset), read.size()));
    }
}

// The heap copy holds the same bytes, so the address must decide and not the content. The second
// answer does lie in the image but is too small at 100 bytes.
TEST(ImageFile, OnlyLargeAnswersFromTheImageAreSentFromIt) {
    const std::string heap(IMAGE_DATA.data(), IMAGE_DATA.size());
    EXPECT_FALSE(image_offset_of(answer_with(heap.data(), heap.size())));
    EXPECT_FALSE(image_offset_of(answer_with(IMAGE_DATA.data(), 100)));
    EXPECT_TRUE(image_offset_of(answer_with(IMAGE_DATA.data(), IMAGE_DATA.size())));
    // Past the end of the segment the bytes are not the file's.
    EXPECT_FALSE(ImageFile::get().offset_of(IMAGE_DATA.data(), std::size_t{1} << 40));
}

// What the HTTP library itself writes for the answer's head, with the Date field set as the last one.
std::string library_head(StaticAnswer answer, std::string_view date) {
    answer.set(http::field::date, std::string(date));
    http::response_serializer<http::span_body<const char>> serializer(answer);
    serializer.split(true);
    std::string head;
    boost::system::error_code ec;
    while (!ec && !serializer.is_header_done()) {
        std::size_t taken = 0;
        serializer.next(ec, [&](boost::system::error_code&, const auto& buffers) {
            for (const auto buffer : boost::beast::buffers_range_ref(buffers))
                head.append(static_cast<const char*>(buffer.data()), buffer.size());
            taken = boost::beast::buffer_bytes(buffers);
        });
        if (!ec)
            serializer.consume(taken);
    }
    return head;
}

TEST(AnswerHead, IsWhatTheHttpLibraryWrites) {
    constexpr std::string_view date = "Sun, 06 Nov 1994 08:49:37 GMT";
    const auto closing = [] {
        auto answer = empty_answer(http::status::bad_request);
        answer.keep_alive(false);
        return answer;
    };
    const auto http10_kept_alive = [] {
        auto answer = answer_with(IMAGE_DATA.data(), 10);
        answer.version(10);
        answer.keep_alive(true);
        return answer;
    };
    const auto own_reason = [] {
        auto answer = empty_answer(http::status::bad_gateway);
        answer.reason("Upstream Gone");
        return answer;
    };
    const auto unknown_status = [] {
        auto answer = empty_answer(http::status::ok);
        answer.result(599);
        return answer;
    };
    const std::vector<std::pair<std::string, StaticAnswer>> cases = {
        {"a file", answer_with(IMAGE_DATA.data(), 100)},
        {"an empty answer", empty_answer(http::status::not_found)},
        {"a closing answer", closing()},
        {"HTTP/1.0 kept alive", http10_kept_alive()},
        {"a reason of its own", own_reason()},
        {"a status without a reason", unknown_status()},
    };
    for (const auto& [name, answer] : cases) {
        std::string head;
        append_head(head, answer, date);
        EXPECT_EQ(head, library_head(answer, date)) << name;
    }
}

// Drives the writer on `server` as the connection does: resumes whenever the socket is writable.
void write_through(asio::io_context& io, tcp::socket& server, AnswerWriter& writer,
                   AnswerWriter::Progress progress, std::optional<boost::system::error_code>& result) {
    if (progress != AnswerWriter::Progress::blocked) {
        result = progress == AnswerWriter::Progress::done ? boost::system::error_code{} : writer.error();
        return;
    }
    server.async_wait(tcp::socket::wait_write, [&](boost::system::error_code ec) {
        if (ec) {
            result = ec;
            return;
        }
        write_through(io, server, writer, writer.resume(server.native_handle()), result);
    });
}

// A large body from the program image goes by sendfile, one from the heap by sendmsg; both must
// arrive whole after the head, through a socket buffer that fills up many times.
TEST(AnswerWriter, TheWholeAnswerArrivesThroughAFullSocketBuffer) {
    const std::string heap(IMAGE_DATA.data(), IMAGE_DATA.size());
    const std::vector<std::pair<std::string, const char*>> cases = {{"from the image", IMAGE_DATA.data()},
                                                                    {"from the heap", heap.data()}};
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        asio::io_context io;
        tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
        tcp::socket client(io, tcp::v4());
        client.set_option(asio::socket_base::receive_buffer_size(16 * 1024));
        client.connect(acceptor.local_endpoint());
        tcp::socket server = acceptor.accept();
        server.native_non_blocking(true);
        // A small send buffer makes the writer wait for room many times.
        server.set_option(asio::socket_base::send_buffer_size(16 * 1024));

        const auto answer = answer_with(body, IMAGE_DATA.size());
        AnswerWriter writer;
        std::optional<boost::system::error_code> result;
        write_through(io, server, writer, writer.start(server.native_handle(), answer, "today", true),
                      result);
        std::string received;
        std::thread reader([&] {
            boost::system::error_code ec;
            std::array<char, 65536> piece;
            while (received.find("\r\n\r\n") == std::string::npos ||
                   received.size() - received.find("\r\n\r\n") - 4 < IMAGE_DATA.size()) {
                const auto n = client.read_some(asio::buffer(piece), ec);
                if (ec)
                    return;
                received.append(piece.data(), n);
            }
        });
        io.run_for(std::chrono::seconds(20));
        reader.join();
        ASSERT_TRUE(result);
        EXPECT_FALSE(*result) << result->message();
        const auto end_of_head = received.find("\r\n\r\n");
        ASSERT_NE(end_of_head, std::string::npos);
        EXPECT_EQ(received.substr(0, end_of_head + 4), library_head(answer, "today"));
        EXPECT_TRUE(received.substr(end_of_head + 4) ==
                    std::string_view(IMAGE_DATA.data(), IMAGE_DATA.size()));
    }
}

} // namespace
} // namespace quib::server
