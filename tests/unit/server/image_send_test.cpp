// Built-in files sent from the program's own file: the offsets found must hold the loaded bytes,
// and an answer sent that way must arrive whole, also when the socket's buffer fills up.
#include "server/image_send.hpp"

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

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

TEST(SendFromImage, TheWholeAnswerArrivesThroughAFullSocketBuffer) {
    asio::io_context io;
    tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
    tcp::socket client(io, tcp::v4());
    // Set before connecting, so that the small buffer already counts when the connection's window
    // is agreed.
    client.set_option(asio::socket_base::receive_buffer_size(16 * 1024));
    client.connect(acceptor.local_endpoint());
    tcp::socket server = acceptor.accept();
    // A send that finds the buffer full must return at once instead of blocking the thread that
    // runs the io_context.
    server.native_non_blocking(true);
    // A small send buffer makes the sender wait for room many times.
    server.set_option(asio::socket_base::send_buffer_size(16 * 1024));

    auto answer = answer_with(IMAGE_DATA.data(), IMAGE_DATA.size());
    auto offset = image_offset_of(answer);
    ASSERT_TRUE(offset);
    // Empty until the handler runs, which tells "never finished" from "finished without an error".
    std::optional<boost::system::error_code> result;
    send_from_image(server, answer, *offset, [&](boost::system::error_code ec) { result = ec; });
    std::string received;
    // The client is read on a second thread, because the sender below can go on only when somebody
    // empties the socket.
    std::thread reader([&] {
        boost::system::error_code ec;
        std::array<char, 65536> piece;
        // Reads until the blank line that ends the head, and then until the full body has followed
        // it; the 4 is the length of that separator.
        while (received.find("\r\n\r\n") == std::string::npos ||
               received.size() - received.find("\r\n\r\n") - 4 < IMAGE_DATA.size()) {
            const auto n = client.read_some(asio::buffer(piece), ec);
            if (ec)
                return;
            received.append(piece.data(), n);
        }
    });
    // Returns as soon as no work is left; the 20 seconds only bound a transfer that hangs.
    io.run_for(std::chrono::seconds(20));
    // The reader writes to the received text, so it must have ended before the checks read it.
    reader.join();
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result) << result->message();
    const auto end_of_head = received.find("\r\n\r\n");
    ASSERT_NE(end_of_head, std::string::npos);
    EXPECT_TRUE(received.starts_with("HTTP/1.1 200 OK\r\n")) << received.substr(0, end_of_head);
    EXPECT_NE(received.find("Content-Length: " + std::to_string(IMAGE_DATA.size())), std::string::npos);
    EXPECT_TRUE(received.substr(end_of_head + 4) == std::string_view(IMAGE_DATA.data(), IMAGE_DATA.size()));
}

} // namespace
} // namespace quib::server
