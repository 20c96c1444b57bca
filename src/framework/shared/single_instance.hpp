#pragma once
// One running instance per user and application id. The running instance listens on a Unix stream
// socket in the user's runtime directory; a later launch hands its arguments and working directory
// to it and ends.
//
// Wire format (all integers unsigned 32-bit big-endian):
//   launch:  total length | argument count | (length | bytes) per argument | length | cwd bytes
//            where "total length" counts the bytes after itself
//   answer:  one byte, 0x06, once the running instance has taken the launch
#include "common/result.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <variant>
#include <vector>

namespace quib::fw {

// Our arguments were handed to the running instance; the caller exits with 0.
struct AlreadyRunning {};

struct LaunchMessage {
    std::vector<std::string> args;
    std::string cwd;
};

namespace single_instance {
inline constexpr std::uint8_t ack_byte = 0x06;
// A launch larger than this is refused: nothing legitimate comes near it.
inline constexpr std::size_t max_message_bytes = std::size_t{4} * 1024 * 1024;
inline constexpr std::uint32_t max_args = 65536;

std::string encode(const LaunchMessage& message);
// Decodes the payload (the bytes after the total length).
[[nodiscard]] result<LaunchMessage> decode(std::string_view payload);

// Only a peer running as the same user may hand us a launch.
bool peer_admitted(uid_t peer_uid, uid_t own_uid);

// The directory holding the socket: $XDG_RUNTIME_DIR, else a private directory under /tmp that is
// created with mode 0700 and must be ours and not a symlink.
[[nodiscard]] result<std::filesystem::path> socket_directory();
// Checks that dir is a real directory (not a symlink), owned by uid, and not open to others.
[[nodiscard]] result<void> check_private_directory(const std::filesystem::path& dir, uid_t uid);
// The socket's path for an application id.
[[nodiscard]] result<std::filesystem::path> socket_path(std::string_view app_id);
} // namespace single_instance

class SingleInstance {
public:
    using Claim = std::variant<std::unique_ptr<SingleInstance>, AlreadyRunning>;
    using LaunchHandler = std::function<void(std::vector<std::string> args, std::string cwd)>;

    // Becomes the running instance for app_id, or hands args + cwd to the one that runs.
    [[nodiscard]] static result<Claim> claim(std::string_view app_id, const std::vector<std::string>& args,
                                             const std::string& cwd);

    // Serves later launches on a thread of its own; the callback runs on that thread.
    void start(LaunchHandler on_launch);
    // Stops serving and removes the socket; the destructor does the same.
    void stop();
    const std::filesystem::path& path() const { return path_; }

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

private:
    SingleInstance(int listen_fd, std::filesystem::path path);
    void serve();
    void serve_one(int fd);

    int listen_fd_ = -1;
    int wake_pipe_[2] = {-1, -1};
    std::filesystem::path path_;
    // Identifies our socket file, so that stop() never removes a successor's.
    dev_t socket_dev_ = 0;
    ino_t socket_ino_ = 0;
    LaunchHandler on_launch_;
    std::thread thread_;
};

} // namespace quib::fw
