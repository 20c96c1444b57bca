#pragma once
// Signatures made by the minisign tool itself, with a key pair made for the test run: what the
// updater verifies is what a release is signed with, not what our own code would write.
#include <filesystem>
#include <string>
#include <vector>

namespace quib::fw::test {

// Runs a program (no shell) to its end; gives its exit status, -1 when it could not start.
int run_program(const std::vector<std::string>& argv);

class MinisignKeyPair {
public:
    // A new key pair without a password, in a fresh temporary directory.
    MinisignKeyPair();
    ~MinisignKeyPair();
    MinisignKeyPair(const MinisignKeyPair&) = delete;
    MinisignKeyPair& operator=(const MinisignKeyPair&) = delete;

    bool ok() const { return ok_; }
    const std::filesystem::path& public_key_file() const { return pub_; }
    std::string public_key_text() const;
    // Base64 of the public-key file: the form of the build setting.
    std::string public_key_setting() const;
    // The signature file's text for the data; `legacy` signs the data itself instead of its hash.
    std::string sign(const std::string& data, const std::string& trusted_comment, bool legacy = false) const;

private:
    std::filesystem::path dir_, pub_, sec_;
    bool ok_ = false;
};

std::string read_text(const std::filesystem::path& path);

} // namespace quib::fw::test
