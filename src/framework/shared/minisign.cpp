/*
 * Turns minisign key and signature texts into fixed-size arrays and checks data against them with
 * libsodium. Parsing goes by exact shape: the number of lines, the comment prefixes, the decoded
 * length and the two-byte algorithm tag must fit before a byte is copied. verify_minisign() joins
 * the parts: it starts libsodium, parses the signature, picks the key by its id, checks the data
 * or its hash, then checks the trusted comment. The comment is returned only after both checks
 * pass, so a caller may rely on its text.
 */
#include "framework/shared/minisign.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <sodium.h>

namespace quib::fw {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// sodium_init() gives 0 on success, 1 when the library was already started and -1 on failure, so
// only a negative status is an error. The status is kept: a failed start is not tried again.
[[nodiscard]] result<void> ensure_sodium() {
    static std::once_flag once;
    static int status = -1;
    std::call_once(once, [] { status = sodium_init(); });
    if (status < 0)
        return fail("The signature library could not start");
    return {};
}

// Decoded bytes are fewer than the Base64 characters, so a buffer of the text's size is enough.
// With `end` passed, libsodium stops at the first foreign character without an error; the
// comparison with the end of the text refuses such leftovers.
[[nodiscard]] result<std::string> base64_decode(std::string_view text) {
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return fail("invalid Base64");
    out.resize(length);
    return out;
}

// Splits into lines; a final line break is optional, "\r\n" counts as one.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into `text`, which must outlive them. Blank lines count: "a\n" gives one
    // line but "a\n\n" gives two, which the parsers' line counts then refuse.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// Reads N bytes without looking at the size of `from`; callers check the decoded length first.
template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& to, std::string_view from) {
    std::memcpy(to.data(), from.data(), N);
}

} // namespace

result<MinisignKey> parse_minisign_key(std::string_view text) {
    auto lines = lines_of(text);
    if (!lines.empty() && lines.front().starts_with(untrusted_prefix))
        lines.erase(lines.begin());
    if (lines.size() != 1)
        return fail("not a minisign public key");
    auto raw = base64_decode(lines.front());
    // 42 bytes: a 2-byte tag, the 8-byte key id and the 32-byte key, hence the offsets 2 and 10
    // below.
    if (!raw || raw->size() != 42 || raw->substr(0, 2) != "Ed")
        return fail("not a minisign public key");
    MinisignKey key;
    copy_bytes(key.id, std::string_view(*raw).substr(2, 8));
    copy_bytes(key.key, std::string_view(*raw).substr(10, 32));
    return key;
}

result<MinisignKey> decode_minisign_key_setting(std::string_view base64) {
    auto file = base64_decode(base64);
    if (!file)
        return fail("not a minisign public key");
    return parse_minisign_key(*file);
}

result<MinisignSignature> parse_minisign_signature(std::string_view text) {
    auto lines = lines_of(text);
    if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
        return fail("not a minisign signature");
    auto raw = base64_decode(lines[1]);
    auto global = base64_decode(lines[3]);
    // 74 bytes are the tag, the key id and a 64-byte signature; the global signature is 64 bytes
    // with nothing in front.
    if (!raw || raw->size() != 74 || !global || global->size() != 64)
        return fail("not a minisign signature");
    const auto algorithm = raw->substr(0, 2);
    if (algorithm != "Ed" && algorithm != "ED")
        return fail("unknown signature algorithm");
    MinisignSignature sig;
    sig.prehashed = algorithm == "ED";
    copy_bytes(sig.key_id, std::string_view(*raw).substr(2, 8));
    copy_bytes(sig.signature, std::string_view(*raw).substr(10, 64));
    sig.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    copy_bytes(sig.global_signature, *global);
    return sig;
}

result<std::string> verify_minisign(const std::vector<MinisignKey>& keys, std::string_view signature_text,
                                    std::string_view data) {
    if (auto ready = ensure_sodium(); !ready)
        return propagate(ready);
    auto sig = parse_minisign_signature(signature_text);
    if (!sig)
        return propagate(sig);
    // The id only selects a key and proves nothing by itself; the signature checks below decide.
    auto key =
        std::find_if(keys.begin(), keys.end(), [&](const MinisignKey& k) { return k.id == sig->key_id; });
    if (key == keys.end())
        return fail("signed with an unknown key");

    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    const unsigned char* message = bytes;
    unsigned long long message_length = data.size();
    // The full 64-byte hash takes the place of the data as the signed message; a shorter hash
    // would not match.
    if (sig->prehashed) {
        crypto_generichash(hash.data(), hash.size(), bytes, data.size(), nullptr, 0);
        message = hash.data();
        message_length = hash.size();
    }
    if (crypto_sign_verify_detached(sig->signature.data(), message, message_length, key->key.data()) != 0)
        return fail("the signature does not match");

    // The global signature covers the signature and the trusted comment, so the comment cannot be
    // swapped for another one.
    std::string signed_comment(reinterpret_cast<const char*>(sig->signature.data()), sig->signature.size());
    signed_comment += sig->trusted_comment;
    if (crypto_sign_verify_detached(sig->global_signature.data(),
                                    reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                    signed_comment.size(), key->key.data()) != 0)
        return fail("the trusted comment's signature does not match");
    return std::move(sig->trusted_comment);
}

} // namespace quib::fw
