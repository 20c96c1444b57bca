#include "framework/shared/running_appimage.hpp"

#include "common/files.hpp"

#include <charconv>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace quib::fw {

namespace {

namespace fs = std::filesystem;

// Mount points in mountinfo have space, tab, newline and backslash written as octal escapes.
std::string unescape_mount_path(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            int value = 0;
            bool octal = true;
            for (std::size_t k = 1; k <= 3; ++k) {
                const char c = text[i + k];
                octal = octal && c >= '0' && c <= '7';
                value = value * 8 + (c - '0');
            }
            if (octal) {
                out.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Whether `mount_point` is the mount point of a FUSE file system in this process's mount table.
bool is_fuse_mount(const fs::path& proc, const fs::path& mount_point) {
    auto table = read_file(proc / "self" / "mountinfo");
    if (!table)
        return false;
    std::istringstream lines(*table);
    std::string line;
    while (std::getline(lines, line)) {
        // id parent major:minor root mount-point options [optional fields...] - type source options
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        if (!(fields >> id >> parent >> device >> root >> point))
            continue;
        std::string field;
        while (fields >> field && field != "-") {
        }
        std::string type;
        if (!(fields >> type))
            continue;
        if (unescape_mount_path(point) == mount_point.string() &&
            (type == "fuse" || type.starts_with("fuse.")))
            return true;
    }
    return false;
}

using Pid = long;

// Every process's parent, from each /proc/<pid>/stat ("pid (name) state ppid …"; the name may hold
// spaces and parentheses, so the fields are read after its last ")").
std::map<Pid, Pid> parents(const fs::path& proc) {
    std::map<Pid, Pid> result;
    std::error_code ec;
    for (fs::directory_iterator it(proc, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        Pid pid = 0;
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc{} || pid <= 0)
            continue;
        auto stat = read_file(it->path() / "stat");
        if (!stat)
            continue;
        const auto close = stat->rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat->substr(close + 1));
        std::string state;
        Pid parent = 0;
        if (rest >> state >> parent)
            result[pid] = parent;
    }
    return result;
}

bool holds_fuse_device(const fs::path& proc, Pid pid) {
    std::error_code ec;
    for (fs::directory_iterator it(proc / std::to_string(pid) / "fd", ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code link_ec;
        if (fs::read_symlink(it->path(), link_ec) == "/dev/fuse")
            return true;
    }
    return false;
}

bool same_file(const fs::path& a, const fs::path& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The process serving the image: the nearest one holding /dev/fuse, looking at this process and its
// children, then at its parent and the parent's children, and so on up. The runtime forks the server
// before it starts the program, so it is a child of this process or of one of its ancestors.
std::optional<Pid> image_server(const fs::path& proc, Pid self) {
    const auto parent_of = parents(proc);
    std::map<Pid, std::vector<Pid>> children;
    for (const auto& [pid, parent] : parent_of)
        children[parent].push_back(pid);
    Pid level = self;
    for (int depth = 0; depth < 64 && level > 0; ++depth) {
        if (holds_fuse_device(proc, level))
            return level;
        for (const Pid child : children[level])
            if (holds_fuse_device(proc, child))
                return child;
        const auto up = parent_of.find(level);
        if (up == parent_of.end())
            break;
        level = up->second;
    }
    return std::nullopt;
}

std::optional<Pid> own_pid(const fs::path& proc) {
    std::error_code ec;
    const auto target = fs::read_symlink(proc / "self", ec).string();
    Pid pid = 0;
    if (ec || std::from_chars(target.data(), target.data() + target.size(), pid).ec != std::errc{})
        return std::nullopt;
    return pid;
}

bool lies_inside(const fs::path& file, const fs::path& dir) {
    const auto relative = file.lexically_relative(dir);
    return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

} // namespace

std::optional<fs::path> running_appimage(std::string_view appimage, std::string_view appdir,
                                         const fs::path& proc) {
    if (appimage.empty() || appdir.empty())
        return std::nullopt;
    const fs::path image(appimage);
    std::error_code ec;
    if (!image.is_absolute() || !fs::is_regular_file(fs::symlink_status(image, ec)))
        return std::nullopt;
    const auto mount_point = fs::canonical(fs::path(appdir), ec);
    if (ec)
        return std::nullopt;
    const auto exe = fs::read_symlink(proc / "self" / "exe", ec);
    if (ec || !lies_inside(exe, mount_point) || !is_fuse_mount(proc, mount_point))
        return std::nullopt;
    const auto self = own_pid(proc);
    if (!self)
        return std::nullopt;
    const auto server = image_server(proc, *self);
    if (!server || !same_file(proc / std::to_string(*server) / "exe", image))
        return std::nullopt;
    return image;
}

} // namespace quib::fw
