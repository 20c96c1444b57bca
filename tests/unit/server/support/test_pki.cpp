/*
 * Makes throwaway certificates with OpenSSL and puts text in temporary files. make_test_pki
 * creates two keys, has make_cert build a self-signed CA and then a server certificate signed by
 * it, and turns the results into PEM strings. OpenSSL objects are held by owning pointers, and a
 * failed check throws, so they are freed on that path too.
 */
#include "support/test_pki.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <unistd.h>

namespace quib::server::test {

namespace {

// One deleter with an overload per OpenSSL type, so that Own works for keys, certificates and BIOs
// alike.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
};
template <class T>
using Own = std::unique_ptr<T, Free>;

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(what);
}

// The context names subject and issuer because values such as "hash" and "keyid" are computed from
// those certificates. X509_add_ext stores a copy, so the extension made here is still ours to
// free.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A null issuer makes a self-signed certificate; signer must then be the private half of key.
Own<X509> make_cert(EVP_PKEY* key, EVP_PKEY* signer, X509* issuer, const char* cn, long serial, bool ca) {
    Own<X509> cert(X509_new());
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from one hour ago, which tolerates small clock differences, until one day ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1,
                               0);
    X509* signer_cert = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer_cert));
    add_extension(cert.get(), signer_cert, NID_subject_key_identifier, "hash");
    if (ca) {
        add_extension(cert.get(), signer_cert, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert.get(), signer_cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(cert.get(), signer_cert, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(cert.get(), signer_cert, NID_key_usage, "critical,digitalSignature");
        add_extension(cert.get(), signer_cert, NID_ext_key_usage, "serverAuth");
        add_extension(cert.get(), signer_cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        // This copies the issuer's subject key identifier, so the CA certificate must already
        // carry one.
        add_extension(cert.get(), signer_cert, NID_authority_key_identifier, "keyid:always");
    }
    // Signing comes last because the signature covers all the fields and extensions set above.
    check(X509_sign(cert.get(), signer, EVP_sha256()) > 0, "sign");
    return cert;
}

template <class F>
std::string pem(F write) {
    Own<BIO> bio(BIO_new(BIO_s_mem()));
    check(write(bio.get()) == 1, "pem");
    char* data = nullptr;
    long n = BIO_get_mem_data(bio.get(), &data);
    // The bytes belong to the BIO, so they are copied out before it is freed.
    return std::string(data, static_cast<std::size_t>(n));
}

} // namespace

TestPki make_test_pki(const std::string& ca_name) {
    Own<EVP_PKEY> ca_key(EVP_EC_gen("P-256"));
    Own<EVP_PKEY> server_key(EVP_EC_gen("P-256"));
    check(ca_key && server_key, "key");
    auto ca = make_cert(ca_key.get(), ca_key.get(), nullptr, ca_name.c_str(), 1, true);
    // The serial differs from the CA's, since both certificates have the same issuer.
    auto server = make_cert(server_key.get(), ca_key.get(), ca.get(), "127.0.0.1", 2, false);
    TestPki out;
    out.ca_pem = pem([&](BIO* b) { return PEM_write_bio_X509(b, ca.get()); });
    out.server_cert_pem = pem([&](BIO* b) { return PEM_write_bio_X509(b, server.get()); });
    out.server_key_pem = pem([&](BIO* b) {
        return PEM_write_bio_PrivateKey(b, server_key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return out;
}

std::string write_temp_file(const std::string& name, const std::string& text) {
    std::string dir_template = "/tmp/quib-server-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer.
    char* dir = ::mkdtemp(dir_template.data());
    check(dir != nullptr, "mkdtemp");
    std::string path = std::string(dir) + "/" + name;
    std::ofstream(path) << text;
    return path;
}

void remove_temp_file(const std::string& path) {
    // The file has to go first, because rmdir removes only an empty directory.
    std::remove(path.c_str());
    ::rmdir(path.substr(0, path.rfind('/')).c_str());
}

} // namespace quib::server::test
