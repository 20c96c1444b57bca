#include "common/files.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quib {
namespace {

// Reads errno, so it must be called before close() or unlink(), which can overwrite it.
Error errno_error(const std::string& what) {
    return Error{what + ": " + std::strerror(errno)};
}

} // namespace

[[nodiscard]] result<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                                             unsigned mode) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec)
        return fail("cannot create " + path.parent_path().string() + ": " + ec.message());
    std::string tmp = path.string() + ".XXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return tl::unexpected(errno_error("cannot create a file beside " + path.string()));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            auto e = errno_error("cannot write " + tmp);
            ::close(fd);
            ::unlink(tmp.c_str());
            return tl::unexpected(e);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0 || ::fsync(fd) != 0) {
        auto e = errno_error("cannot flush " + tmp);
        ::close(fd);
        ::unlink(tmp.c_str());
        return tl::unexpected(e);
    }
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        auto e = errno_error("cannot replace " + path.string());
        ::unlink(tmp.c_str());
        return tl::unexpected(e);
    }
    return {};
}

[[nodiscard]] result<std::string> read_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail("cannot read " + path.string());
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return fail("cannot read " + path.string());
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

} // namespace quib
