#include "framework/gtk/web_process/gate_client.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace quib::fw::gtk::navigation_gate {
namespace {

using Clock = std::chrono::steady_clock;

int ms_left(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until fd is ready for `events` or the deadline passes.
bool ready(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int left = ms_left(deadline);
        if (left == 0)
            return false;
        const int n = ::poll(&p, 1, left);
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0;
    }
}

bool send_all(int fd, std::string_view text, Clock::time_point deadline) {
    while (!text.empty()) {
        const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n > 0) {
            text.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && ready(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

} // namespace

GateClient::GateClient(std::string socket_path, std::string secret, std::chrono::milliseconds connect_timeout,
                       std::chrono::milliseconds answer_timeout)
    : socket_path_(std::move(socket_path)), secret_(std::move(secret)), connect_timeout_(connect_timeout),
      answer_timeout_(answer_timeout) {}

GateClient::~GateClient() {
    disconnect();
}

void GateClient::disconnect() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// The connection, and the secret as its first line. A listener whose queue is full would keep a
// plain connect() waiting for as long as it stays full: the send time-out bounds that wait.
bool GateClient::connect() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket_path_.empty() || socket_path_.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, socket_path_.c_str(), socket_path_.size() + 1);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(connect_timeout_).count();
    const timeval limit{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
    const int flags = ::fcntl(fd_, F_GETFL);
    if (::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0 ||
        ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || flags < 0 ||
        ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK) != 0 ||
        !send_all(fd_, secret_ + "\n", Clock::now() + connect_timeout_)) {
        disconnect();
        return false;
    }
    return true;
}

std::optional<bool> GateClient::ask(std::uint64_t page, std::string_view address) {
    const std::string question = std::to_string(page) + " " + std::string(address) + "\n";
    if (question.size() > max_line)
        return false;
    const auto deadline = Clock::now() + answer_timeout_;
    // A kept connection may have been closed by the program since (it answers nothing on a
    // connection it closes): one fresh try.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool kept = fd_ >= 0;
        if (!kept && !connect())
            return std::nullopt;
        const Exchange exchange = ask_once(question, deadline);
        if (exchange.answer)
            return exchange.answer;
        // A late answer must not be read as the next question's: the connection goes.
        disconnect();
        if (!kept || !exchange.closed)
            return std::nullopt;
    }
    return std::nullopt;
}

GateClient::Exchange GateClient::ask_once(const std::string& question,
                                          std::chrono::steady_clock::time_point deadline) {
    if (!send_all(fd_, question, deadline))
        return {std::nullopt, errno == EPIPE || errno == ECONNRESET};
    std::string reply;
    while (reply.find('\n') == std::string::npos) {
        if (reply.size() > 64 || !ready(fd_, POLLIN, deadline))
            return {};
        char buffer[64];
        ssize_t n;
        do
            n = ::recv(fd_, buffer, sizeof buffer, 0);
        while (n < 0 && errno == EINTR);
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return {std::nullopt, reply.empty()};
        if (n < 0)
            return {};
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    return {std::string_view(reply).substr(0, reply.find('\n')) != refuse, false};
}

} // namespace quib::fw::gtk::navigation_gate
