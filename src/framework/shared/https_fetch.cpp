#include "framework/shared/https_fetch.hpp"

#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>

namespace quib::fw {

namespace {

constexpr long max_redirects = 5;

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

struct Transfer {
    CURL* easy = nullptr;
    const FetchOptions* options = nullptr;
    FetchAnswer answer;
    std::optional<std::string> refused; // why the body was cut short
};

bool success(long status) {
    return status >= 200 && status < 300;
}

// libcurl calls this for each piece of the body. Returning the full length means go on; anything
// else aborts the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    // Claims the bytes as consumed, because an abort would turn the server's status into a
    // transfer error.
    if (!success(status))
        return length; // the body of a refusal is not wanted
    curl_off_t declared = -1;
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
    const auto cap = t.options->max_body;
    // A declared length over the cap fails on the first piece. A length that is unknown (-1) is
    // caught by the running total instead: with a cap of 65536 and 60000 bytes held, a piece of
    // 8000 is refused before it is appended.
    if ((declared > 0 && static_cast<std::uint64_t>(declared) > cap) || t.answer.body.size() + length > cap) {
        t.refused = "the answer is larger than allowed";
        return CURL_WRITEFUNC_ERROR;
    }
    t.answer.body.append(data, length);
    // Called after the append, with this piece's length and not the running sum, so a progress
    // display has to add them up.
    if (t.options->on_chunk)
        t.options->on_chunk(length, declared >= 0
                                        ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(declared))
                                        : std::nullopt);
    return length;
}

// The extra CA joins the store that libcurl filled from the system bundle; read for each new
// connection, so a CA made afresh by a test run is picked up.
CURLcode add_extra_ca(CURL*, void* ssl_ctx, void* user) {
    const auto& path = *static_cast<const std::string*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    (void)X509_STORE_load_file(store, path.c_str());
    // A file that fails to load leaves entries in OpenSSL's per-thread error queue, where later
    // TLS calls could take them for their own. The failure itself is ignored and the handshake
    // goes on with the store as it is.
    ERR_clear_error();
    return CURLE_OK;
}

// libcurl's own sockets are inherited by whatever the program starts; these are close-on-exec.
curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address) {
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    return fd < 0 ? CURL_SOCKET_BAD : fd;
}

// Initialises libcurl once per process, even when several threads arrive together. A failed start
// is remembered and reported to every later call without another try.
[[nodiscard]] result<void> ensure_curl() {
    static std::once_flag once;
    static CURLcode status = CURLE_OK;
    std::call_once(once, [] { status = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (status != CURLE_OK)
        return fail(curl_easy_strerror(status));
    return {};
}

} // namespace

result<FetchAnswer> https_get(const std::string& url, const FetchOptions& options) {
    if (auto ready = ensure_curl(); !ready)
        return propagate(ready);
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        return fail("Unable to create the HTTP client");
    Transfer t;
    t.easy = easy.get();
    t.options = &options;
    char error[CURL_ERROR_SIZE] = {};

    bool ok = true;
    auto set = [&](CURLoption option, auto value) {
        ok = ok && curl_easy_setopt(easy.get(), option, value) == CURLE_OK;
    };
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, max_redirects);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_OPENSOCKETFUNCTION, &open_socket);
    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(options.limit.count()));
    set(CURLOPT_ERRORBUFFER, error);
    set(CURLOPT_WRITEFUNCTION, &on_body);
    set(CURLOPT_WRITEDATA, static_cast<void*>(&t));
    if (!options.extra_ca_file.empty()) {
        set(CURLOPT_SSL_CTX_FUNCTION, &add_extra_ca);
        set(CURLOPT_SSL_CTX_DATA, const_cast<void*>(static_cast<const void*>(&options.extra_ca_file)));
    }
    if (!ok)
        return fail("Unable to set up the HTTP request");

    const CURLcode code = curl_easy_perform(easy.get());
    if (t.refused)
        return fail(*t.refused);
    if (code != CURLE_OK)
        return fail(error[0] ? std::string(error) : std::string(curl_easy_strerror(code)));
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &t.answer.status);
    if (!success(t.answer.status))
        t.answer.body.clear();
    return std::move(t.answer);
}

} // namespace quib::fw
