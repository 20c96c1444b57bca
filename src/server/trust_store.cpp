#include "server/trust_store.hpp"

#include <curl/curl.h>
#include <fstream>
#include <iterator>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <tuple>

namespace quib::server {

namespace {

// Where libcurl itself would look: the bundle and directory it was built with.
std::pair<std::string, std::string> builtin_sources() {
    std::pair<std::string, std::string> out;
    CURL* easy = curl_easy_init();
    if (!easy)
        return out;
    char* file = nullptr;
    char* dir = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &file) == CURLE_OK && file)
        out.first = file;
    if (curl_easy_getinfo(easy, CURLINFO_CAPATH, &dir) == CURLE_OK && dir)
        out.second = dir;
    curl_easy_cleanup(easy);
    return out;
}

std::vector<X509*> read_pem(BIO* bio) {
    std::vector<X509*> out;
    if (!bio)
        return out;
    while (X509* cert = PEM_read_bio_X509_AUX(bio, nullptr, nullptr, nullptr))
        out.push_back(cert);
    BIO_free(bio);
    // The end of the text leaves an error queued.
    ERR_clear_error();
    return out;
}

std::vector<X509*> read_certificates(const std::string& path) {
    return path.empty() ? std::vector<X509*>{} : read_pem(BIO_new_file(path.c_str(), "r"));
}

std::vector<X509*> parse_certificates(const std::string& pem) {
    return pem.empty() ? std::vector<X509*>{}
                       : read_pem(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
}

// The whole file, or nothing when it cannot be read.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

} // namespace

TrustStore::TrustStore(const std::string& system_file, std::string extra_file)
    : extra_file_(std::move(extra_file)) {
    std::string file = system_file;
    if (file.empty())
        std::tie(file, system_dir_) = builtin_sources();
    system_certs_ = read_certificates(file);
    extra_pem_ = read_file(extra_file_);
    store_ = build(extra_pem_);
}

TrustStore::~TrustStore() {
    X509_STORE_free(store_);
    for (X509* cert : system_certs_)
        X509_free(cert);
}

X509_STORE* TrustStore::current() {
    if (!extra_file_.empty()) {
        if (auto now = read_file(extra_file_); now != extra_pem_) {
            if (X509_STORE* fresh = build(now)) {
                X509_STORE_free(store_);
                store_ = fresh;
            }
            extra_pem_ = std::move(now);
        }
    }
    return store_;
}

X509_STORE* TrustStore::build(const std::string& extra_pem) const {
    X509_STORE* store = X509_STORE_new();
    if (!store)
        return nullptr;
    for (X509* cert : system_certs_)
        X509_STORE_add_cert(store, cert);
    if (!system_dir_.empty())
        if (X509_LOOKUP* lookup = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir()))
            X509_LOOKUP_add_dir(lookup, system_dir_.c_str(), X509_FILETYPE_PEM);
    for (X509* cert : parse_certificates(extra_pem)) {
        X509_STORE_add_cert(store, cert);
        X509_free(cert);
    }
    // As libcurl sets it on the store that it would have built: a trusted intermediate ends the chain.
    X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
    // A certificate present twice leaves an error queued.
    ERR_clear_error();
    return store;
}

} // namespace quib::server
