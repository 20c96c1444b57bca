/*
 * Makes the first launch of an application the running instance and passes later launches to it
 * over a Unix socket. claim() takes a file lock, then tries to connect: an answer means handing
 * over the encoded launch, no listener means binding a socket of its own. The object it returns
 * already listens, but launches are answered only once start() has begun the serving thread. That
 * thread polls the socket and a wake pipe, and takes one connection at a time; stop() writes to
 * the pipe, joins the thread and only then closes the descriptors both sides share.
 */
#include "framework/shared/single_instance.hpp"

#include "framework/paths.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quib::fw {
namespace {

// A running instance that takes longer than this to answer is treated as hung; a peer that takes
// longer than this to send its launch is dropped.
constexpr int io_timeout_seconds = 10;

std::string errno_text(const std::string& what, int err) {
    return what + ": " + std::strerror(err);
}

// Owns one descriptor and closes it on destruction; -1 stands for none. A move leaves -1 in the
// source, so that no descriptor is closed twice. release() gives the descriptor up without closing
// it.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = o.release();
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Highest byte first: 258 becomes the bytes 0, 0, 1, 2.
void put_u32(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>((v >> 24) & 0xff));
    out.push_back(static_cast<char>((v >> 16) & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
    out.push_back(static_cast<char>(v & 0xff));
}

// The step through unsigned char matters where char is signed: a byte of 0x80 would otherwise
// widen to 0xffffff80 and overwrite the higher bytes in the OR.
std::uint32_t get_u32(const char* p) {
    auto b = [p](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])); };
    return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

// The limits hold for a single blocking call, not for a whole message. On Linux the send time-out
// also bounds connect(), which can block while the listener's queue is full.
bool set_timeouts(int fd) {
    timeval tv{io_timeout_seconds, 0};
    return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 &&
           ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

// send() may take only part of the bytes, so the rest is offered again. MSG_NOSIGNAL turns a
// closed peer into an EPIPE error; without it SIGPIPE could end the process. A time-out ends the
// transfer as an error.
[[nodiscard]] result<void> send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno_text("cannot send", errno));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Stream sockets keep no message borders, so one recv() may give less than was asked for. A return
// of 0 means that the peer closed, which is a failure while bytes are still due. A size of 0
// succeeds without reading.
[[nodiscard]] result<void> recv_exact(int fd, char* out, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::recv(fd, out, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno_text("cannot receive", errno));
        if (n == 0)
            return fail("connection closed early");
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

// The kernel records these credentials when the connection is made, so they do not depend on
// anything the peer sends.
[[nodiscard]] result<uid_t> peer_uid(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return fail(errno_text("cannot read the peer's credentials", errno));
    return cred.uid;
}

[[nodiscard]] result<sockaddr_un> unix_address(const std::filesystem::path& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string& s = path.native();
    // ">=" keeps room for the terminating zero that the copy below includes. A path that is too
    // long is refused, since a shortened one would name another socket.
    if (s.size() >= sizeof addr.sun_path)
        return fail("socket path too long: " + s);
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    return addr;
}

// The id becomes part of one file name: a slash would lead into another directory, and a zero byte
// would cut the path short in the system calls.
bool valid_app_id(std::string_view id) {
    if (id.empty() || id == "." || id == "..")
        return false;
    for (char c : id)
        if (c == '/' || c == '\0')
            return false;
    return true;
}

// A connection to the listener at path; none when nobody listens there (no socket, or a stale one).
[[nodiscard]] result<std::optional<Fd>> connect_to(const sockaddr_un& addr,
                                                   const std::filesystem::path& path) {
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return fail(errno_text("cannot create a socket", errno));
    if (!set_timeouts(fd.get()))
        return fail(errno_text("cannot set socket time-outs", errno));
    int rc;
    do {
        rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return std::optional<Fd>(std::move(fd));
    // ECONNREFUSED means a socket file without a listener, ENOENT no file at all. Other errors, a
    // time-out among them, must stay failures: claim() removes the socket file when it gets none,
    // and a slow instance would lose its socket.
    if (errno == ECONNREFUSED || errno == ENOENT)
        return std::optional<Fd>();
    return fail(errno_text("cannot reach the running instance at " + path.string(), errno));
}

[[nodiscard]] result<void> hand_over(int fd, const std::filesystem::path& path, const LaunchMessage& launch) {
    // The directory is ours alone, but the arguments may carry private addresses: never hand them
    // to a listener of another user.
    auto uid = peer_uid(fd);
    if (!uid)
        return propagate(uid);
    if (!single_instance::peer_admitted(*uid, ::geteuid()))
        return fail("the instance listening at " + path.string() + " belongs to another user");
    if (auto sent = send_all(fd, single_instance::encode(launch)); !sent)
        return propagate(sent);
    char ack = 0;
    // A closed connection, a time-out or a different byte all count as a launch not taken. claim()
    // then reports the error and does not start a second instance.
    if (auto got = recv_exact(fd, &ack, 1); !got || ack != static_cast<char>(single_instance::ack_byte))
        return fail("the running instance did not take the launch");
    return {};
}

} // namespace

namespace single_instance {

// The one argument "ab" with the directory "/" gives a payload of 4 + (4 + 2) + (4 + 1) = 15
// bytes, and 19 with the total length in front.
std::string encode(const LaunchMessage& message) {
    std::string payload;
    put_u32(payload, static_cast<std::uint32_t>(message.args.size()));
    for (const auto& a : message.args) {
        put_u32(payload, static_cast<std::uint32_t>(a.size()));
        payload += a;
    }
    put_u32(payload, static_cast<std::uint32_t>(message.cwd.size()));
    payload += message.cwd;
    std::string out;
    out.reserve(payload.size() + 4);
    put_u32(out, static_cast<std::uint32_t>(payload.size()));
    out += payload;
    return out;
}

[[nodiscard]] result<LaunchMessage> decode(std::string_view payload) {
    std::size_t pos = 0;
    auto take_u32 = [&](std::uint32_t& v) {
        // `pos` never passes the end of the payload, so this subtraction cannot wrap. Comparing
        // against the bytes left also avoids adding a length from the message to `pos`.
        if (payload.size() - pos < 4)
            return false;
        v = get_u32(payload.data() + pos);
        pos += 4;
        return true;
    };
    auto take_text = [&](std::string& out) {
        std::uint32_t len = 0;
        if (!take_u32(len) || payload.size() - pos < len)
            return false;
        out.assign(payload.substr(pos, len));
        pos += len;
        return true;
    };
    LaunchMessage m;
    std::uint32_t count = 0;
    if (!take_u32(count))
        return fail("launch message too short");
    // Checked before the resize, so that a few bytes cannot ask for billions of strings. A count
    // of 0 is valid.
    if (count > max_args)
        return fail("launch message has too many arguments");
    m.args.resize(count);
    for (auto& a : m.args)
        if (!take_text(a))
            return fail("launch message too short");
    if (!take_text(m.cwd))
        return fail("launch message too short");
    // The lengths must use up the payload exactly; a remainder means that the two sides disagree
    // on the format.
    if (pos != payload.size())
        return fail("launch message has trailing bytes");
    return m;
}

// Only equality counts, so even root is refused by an instance of an ordinary user.
bool peer_admitted(uid_t peer_uid, uid_t own_uid) {
    return peer_uid == own_uid;
}

[[nodiscard]] result<void> check_private_directory(const std::filesystem::path& dir, uid_t uid) {
    struct stat st {};
    // lstat() looks at the entry itself; stat() would follow a link and report on its target, and
    // the link test below could never succeed.
    if (::lstat(dir.c_str(), &st) != 0)
        return fail(errno_text("cannot inspect " + dir.string(), errno));
    if (S_ISLNK(st.st_mode))
        return fail(dir.string() + " is a symbolic link");
    if (!S_ISDIR(st.st_mode))
        return fail(dir.string() + " is not a directory");
    if (st.st_uid != uid)
        return fail(dir.string() + " belongs to another user");
    // 077 covers all group and other bits: 0700 passes, while 0750 leaves 050 and is refused.
    if ((st.st_mode & 077) != 0)
        return fail(dir.string() + " is open to other users");
    return {};
}

[[nodiscard]] result<std::filesystem::path> socket_directory() {
    const uid_t uid = ::geteuid();
    if (auto runtime = user_runtime_dir()) {
        // A runtime directory that fails the check is an error and does not lead to /tmp: launches
        // that chose different directories would not find each other.
        if (auto ok = check_private_directory(*runtime, uid); !ok)
            return propagate(ok);
        return *runtime;
    }
    // Without a runtime directory (no login session manager) the socket goes to a directory of our
    // own under /tmp, which anyone could have created first: it counts only when it is ours.
    std::filesystem::path dir = "/tmp/quib-" + std::to_string(uid);
    // EEXIST is the normal case after the first launch. It says nothing about who made the entry
    // or what it is, so the check below runs in either case.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(errno_text("cannot create " + dir.string(), errno));
    if (auto ok = check_private_directory(dir, uid); !ok)
        return propagate(ok);
    return dir;
}

[[nodiscard]] result<std::filesystem::path> socket_path(std::string_view app_id) {
    if (!valid_app_id(app_id))
        return fail("invalid application id for the single-instance socket");
    auto dir = socket_directory();
    if (!dir)
        return propagate(dir);
    return *dir / (std::string(app_id) + ".sock");
}

} // namespace single_instance

// Each error return leaves the caller neither running nor handed over. The lock is held from
// before the connection attempt until the new socket listens, or until a running instance has been
// found.
result<SingleInstance::Claim>
SingleInstance::claim(std::string_view app_id, const std::vector<std::string>& args, const std::string& cwd) {
    auto path = single_instance::socket_path(app_id);
    if (!path)
        return propagate(path);
    std::filesystem::path lock_path = path->native() + ".lock";
    // An unusable path is refused before the lock file is created. The same path is converted
    // again below, which is why that result is used without a test.
    if (auto addr = unix_address(*path); !addr)
        return propagate(addr);

    // Launches serialise on the lock file, so that of two launches finding a stale socket only one
    // removes it and binds; the other then finds the new listener.
    Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0)
        return fail(errno_text("cannot open " + lock_path.string(), errno));
    int rc;
    // Waits until another launch lets go of the lock. Closing the descriptor releases it, so the
    // early returns below need no unlock; the lock file itself stays.
    do {
        rc = ::flock(lock.get(), LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return fail(errno_text("cannot lock " + lock_path.string(), errno));

    LaunchMessage launch{args, cwd};
    // The 4 bytes of the total length are left out because serve_one() compares the limit with the
    // payload alone. The test comes before the role is known, so it also applies to a launch that
    // would become the running instance.
    if (single_instance::encode(launch).size() - 4 > single_instance::max_message_bytes)
        return fail("the command line is too long to hand to the running instance");

    auto addr = unix_address(*path);
    auto running = connect_to(*addr, *path);
    if (!running)
        return propagate(running);
    if (*running) {
        // Hand over outside the lock: the running instance may take a while to answer, and no
        // other launch needs to wait for that.
        lock.reset();
        if (auto handed = hand_over((*running)->get(), *path, launch); !handed)
            return propagate(handed);
        return result<Claim>(tl::in_place, std::in_place_type<AlreadyRunning>);
    }

    // Nobody listens: whatever is left at the path is a stale socket of an instance that ended.
    if (::unlink(path->c_str()) != 0 && errno != ENOENT)
        return fail(errno_text("cannot remove the stale socket " + path->string(), errno));
    Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener.get() < 0)
        return fail(errno_text("cannot create a socket", errno));
    // bind() fails on a path that exists, hence the removal above. Connections are refused until
    // listen(), so the mode is narrowed before a peer can get through.
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0)
        return fail(errno_text("cannot bind " + path->string(), errno));
    if (::chmod(path->c_str(), 0600) != 0) {
        // Saved first, because unlink() may change errno before the message is built.
        int err = errno;
        ::unlink(path->c_str());
        return fail(errno_text("cannot restrict " + path->string(), err));
    }
    if (::listen(listener.get(), 16) != 0) {
        int err = errno;
        ::unlink(path->c_str());
        return fail(errno_text("cannot listen on " + path->string(), err));
    }
    // The lock is released on return: later launches find the listener from now on.
    return result<Claim>(tl::in_place, std::in_place_type<std::unique_ptr<SingleInstance>>,
                         new SingleInstance(listener.release(), *path));
}

// Takes ownership of the descriptor. claim() still holds the lock here, so the device and inode
// read are those of the socket it has just bound.
SingleInstance::SingleInstance(int listen_fd, std::filesystem::path path)
    : listen_fd_(listen_fd), path_(std::move(path)) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) {
        socket_dev_ = st.st_dev;
        socket_ino_ = st.st_ino;
    }
}

// A second call while serving, or a call after stop(), does nothing. Launches that arrive between
// claim() and start() wait in the socket's queue and give up after their receive time-out, so
// start() should follow soon.
void SingleInstance::start(LaunchHandler on_launch) {
    if (thread_.joinable() || listen_fd_ < 0)
        return;
    if (::pipe2(wake_pipe_, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "single instance: %s\n", errno_text("cannot create a pipe", errno).c_str());
        return;
    }
    // Set before the thread exists, so the thread can read it without a lock.
    on_launch_ = std::move(on_launch);
    thread_ = std::thread([this] {
        // An exception that left the thread's function would terminate the whole process.
        try {
            serve();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "single instance: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "single instance: unknown failure\n");
        }
    });
}

void SingleInstance::serve() {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR)
            continue;
        // The wake pipe is looked at before the listener, so stop() takes effect even when
        // connections are waiting.
        if (n < 0 || (fds[1].revents != 0))
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        Fd conn(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC));
        if (conn.get() < 0)
            continue;
        serve_one(conn.get());
    }
}

// Every early return closes the connection without an answer, which the launching side reports as
// a failure. The peer's user is checked before anything is read.
void SingleInstance::serve_one(int fd) {
    if (!set_timeouts(fd))
        return;
    auto uid = peer_uid(fd);
    if (!uid || !single_instance::peer_admitted(*uid, ::geteuid()))
        return;
    char header[4];
    if (!recv_exact(fd, header, sizeof header))
        return;
    std::uint32_t size = get_u32(header);
    // Tested before the buffer is allocated, as the size comes from the peer. A size of 0 passes
    // here and fails in decode(), which needs at least the argument count.
    if (size > single_instance::max_message_bytes)
        return;
    std::string payload(size, '\0');
    if (!recv_exact(fd, payload.data(), payload.size()))
        return;
    auto launch = single_instance::decode(payload);
    if (!launch)
        return;
    // The answer goes out first: the launching process should not wait on what the launch sets off.
    const char ack = static_cast<char>(single_instance::ack_byte);
    (void)send_all(fd, std::string_view(&ack, 1));
    if (on_launch_)
        on_launch_(std::move(launch->args), std::move(launch->cwd));
}

// Must not be called from the launch handler: that runs on the serving thread, which would then
// join itself. A repeated call finds the thread joined and the descriptors at -1, and does
// nothing.
void SingleInstance::stop() {
    if (thread_.joinable()) {
        const char wake = 1;
        ssize_t ignored = ::write(wake_pipe_[1], &wake, 1);
        (void)ignored;
        thread_.join();
    }
    // Closed only after the join, since the thread polls these descriptors and a freed number
    // could be reused for another file.
    for (int& fd : wake_pipe_) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        listen_fd_ = -1;
        // A newer instance may have replaced a socket it took for stale; leave that one alone.
        struct stat st {};
        if (::stat(path_.c_str(), &st) == 0 && st.st_dev == socket_dev_ && st.st_ino == socket_ino_)
            ::unlink(path_.c_str());
    }
}

SingleInstance::~SingleInstance() {
    stop();
}

} // namespace quib::fw
