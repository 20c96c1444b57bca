#pragma once
// The certificates that the relay's connections trust. Reading the system's bundle (some 150
// certificates) costs more than a TLS handshake, so it is read once, into a store that every
// connection shares. The extra CA file of a development build (a certificate or two) is read for
// each new connection and the store made afresh when it changed, so a CA that the stand-in service
// makes anew is picked up without a restart.
#include <memory>
#include <string>
#include <vector>

struct x509_store_st;
struct x509_st;

namespace quib::server {

class TrustStore {
public:
    // `system_file` empty: libcurl's built-in bundle and certificate directory. `extra_file` empty:
    // none. Reads the system's certificates now.
    TrustStore(const std::string& system_file, std::string extra_file);
    ~TrustStore();
    TrustStore(const TrustStore&) = delete;
    TrustStore& operator=(const TrustStore&) = delete;

    // The store for a new connection; the caller takes its own reference (SSL_CTX_set1_cert_store).
    // Not for concurrent use.
    x509_store_st* current();

private:
    x509_store_st* build(const std::string& extra_pem) const;

    std::vector<x509_st*> system_certs_;
    std::string system_dir_;
    std::string extra_file_;
    std::string extra_pem_;
    x509_store_st* store_ = nullptr;
};

} // namespace quib::server
