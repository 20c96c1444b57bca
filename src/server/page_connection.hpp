#pragma once
// A page's connection to the server, as the session and the relay of its current request share it.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace quib::server {

// Runs one step of a connection's work. A step that throws (a library refusing something that the
// code did not foresee) would end in the runtime's catch-all and leave the page waiting on a
// connection that nobody serves any more: `end` ends the connection instead.
template <class Step, class End>
void run_step(Step&& step, End&& end) noexcept {
    try {
        step();
    } catch (...) {
        end();
    }
}

struct PageConnection {
    // The service's cookies alone can pass Beast's default of 8 KiB.
    static constexpr std::uint32_t HEADER_LIMIT = 64 * 1024;
    // The piece of a request body read at a time.
    static constexpr std::size_t BODY_CHUNK = std::size_t{64} * 1024;

    explicit PageConnection(boost::asio::ip::tcp::socket socket)
        : stream(std::move(socket)), chunk(new char[BODY_CHUNK]) {}

    // Points the parser's body at the chunk buffer for the next read.
    void expect_body_chunk() {
        parser->get().body().data = chunk.get();
        parser->get().body().size = BODY_CHUNK;
    }
    // The bytes that the last body read put into the chunk buffer.
    std::size_t body_chunk_read() const { return BODY_CHUNK - parser->get().body().size; }

    boost::beast::tcp_stream stream;
    boost::beast::flat_buffer buffer;
    // The current request, its body read into `chunk` piece by piece.
    std::optional<boost::beast::http::request_parser<boost::beast::http::buffer_body>> parser;
    std::unique_ptr<char[]> chunk;
    // The current request's HTTP version, and whether its answer leaves the connection open.
    unsigned version = 11;
    bool keep_alive = true;
};

} // namespace quib::server
