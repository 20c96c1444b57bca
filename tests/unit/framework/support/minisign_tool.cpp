#include "support/minisign_tool.hpp"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sodium.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quib::fw::test {

int run_program(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The tool must never wait for a password on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int e = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (e != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

MinisignKeyPair::MinisignKeyPair() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quib-minisign-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return;
    dir_ = pattern;
    pub_ = dir_ / "minisign.pub";
    sec_ = dir_ / "minisign.key";
    ok_ = run_program({"minisign", "-G", "-W", "-p", pub_.string(), "-s", sec_.string()}) == 0;
}

MinisignKeyPair::~MinisignKeyPair() {
    std::error_code ec;
    if (!dir_.empty())
        std::filesystem::remove_all(dir_, ec);
}

std::string MinisignKeyPair::public_key_text() const {
    return read_text(pub_);
}

std::string MinisignKeyPair::public_key_setting() const {
    const auto text = public_key_text();
    std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                      text.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::string MinisignKeyPair::sign(const std::string& data, const std::string& trusted_comment,
                                  bool legacy) const {
    static std::atomic<int> counter{0};
    const auto file = dir_ / ("package-" + std::to_string(counter++));
    std::ofstream(file, std::ios::binary) << data;
    std::vector<std::string> argv = {"minisign", "-S",          "-s", sec_.string(),
                                     "-m",       file.string(), "-t", trusted_comment};
    if (legacy)
        argv.push_back("-l");
    if (run_program(argv) != 0)
        return {};
    return read_text(file.string() + ".minisig");
}

} // namespace quib::fw::test
