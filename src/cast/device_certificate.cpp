/*
 * Builds the TLS client context for device connections and turns a failing setup step into an
 * error result, with OpenSSL's own reason where its error queue holds one.
 */
#include "cast/device_certificate.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace quib::cast {
namespace {

std::string openssl_error(const char* fallback) {
    // Takes the oldest queued error and discards the rest, so a later failure on this thread does
    // not report a stale one.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (!code)
        return fallback;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

} // namespace

std::string CastDeviceCertificate::describe() {
    return std::string("CastDeviceCertificate ") + OpenSSL_version(OPENSSL_VERSION);
}

result<std::shared_ptr<boost::asio::ssl::context>> CastDeviceCertificate::client_context() {
    std::shared_ptr<boost::asio::ssl::context> context;
    try {
        context = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
    } catch (const boost::system::system_error& e) {
        return fail(e.code().message());
    }
    // Borrowed from context, which keeps ownership.
    SSL_CTX* ctx = context->native_handle();
    if (!SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) ||
        !SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION))
        return fail(openssl_error("TLS 1.2 and 1.3 are not available"));
    // The certificate check accepts every certificate: no chain, name, validity, usage or revocation
    // check. OpenSSL verifies the handshake signature with the certificate's key regardless.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    // Replaces the library's default list; a zero return means the list was not accepted.
    if (!SSL_CTX_set1_sigalgs_list(ctx, cast_signature_schemes))
        return fail(openssl_error("The Cast signature schemes are not available"));
    return context;
}

} // namespace quib::cast
