#include "cast/standin_device.hpp"

#include "cast/session_core.hpp"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace quib::cast::test {

namespace asio = boost::asio;
using boost::system::error_code;

Pem make_expired_self_signed(KeyKind kind) {
    EVP_PKEY* key = kind == KeyKind::rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256");
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    ASN1_TIME_set_string(X509_getm_notBefore(cert), "20010101000000Z");
    ASN1_TIME_set_string(X509_getm_notAfter(cert), "20010102000000Z");
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Living Room TV"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    auto pem = [](auto write) {
        BIO* bio = BIO_new(BIO_s_mem());
        write(bio);
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        std::string out(data, static_cast<std::size_t>(n));
        BIO_free(bio);
        return out;
    };
    Pem out{pem([&](BIO* b) { PEM_write_bio_X509(b, cert); }),
            pem([&](BIO* b) { PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); })};
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

struct StandInDevice::Impl : std::enable_shared_from_this<Impl> {
    explicit Impl(StandInOptions o)
        : options(std::move(o)), tls(asio::ssl::context::tls_server),
          acceptor(io, {asio::ip::make_address("127.0.0.1"), 0}) {}

    StandInOptions options;
    asio::io_context io;
    asio::ssl::context tls;
    asio::ip::tcp::acceptor acceptor;
    std::unique_ptr<asio::ssl::stream<asio::ip::tcp::socket>> stream;
    std::unique_ptr<asio::ip::tcp::socket> silent_socket;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> frames;
    int accepted = 0;
    std::string header = std::string(4, '\0');
    std::string body;
    std::vector<std::shared_ptr<std::string>> queue;
    bool writing = false;

    void accept() {
        acceptor.async_accept([self = shared_from_this()](error_code ec, asio::ip::tcp::socket socket) {
            if (ec)
                return;
            {
                std::lock_guard lock(self->mutex);
                ++self->accepted;
            }
            if (self->options.silent) {
                self->silent_socket = std::make_unique<asio::ip::tcp::socket>(std::move(socket));
                return;
            }
            self->stream =
                std::make_unique<asio::ssl::stream<asio::ip::tcp::socket>>(std::move(socket), self->tls);
            self->stream->async_handshake(asio::ssl::stream_base::server, [self](error_code ec2) {
                if (!ec2)
                    self->read_header();
            });
        });
    }

    void read_header() {
        asio::async_read(*stream, asio::buffer(header),
                         [self = shared_from_this()](error_code ec, std::size_t) {
                             if (ec)
                                 return;
                             const auto* b = reinterpret_cast<const unsigned char*>(self->header.data());
                             self->body.resize(std::size_t(b[0]) << 24 | std::size_t(b[1]) << 16 |
                                               std::size_t(b[2]) << 8 | b[3]);
                             asio::async_read(*self->stream, asio::buffer(self->body),
                                              [self](error_code ec2, std::size_t) {
                                                  if (ec2)
                                                      return;
                                                  if (self->received(self->body))
                                                      self->read_header();
                                              });
                         });
    }

    // False once the device stops reading.
    bool received(const std::string& frame) {
        {
            std::lock_guard lock(mutex);
            frames.push_back(frame);
        }
        cv.notify_all();
        auto m = decode_cast_message(frame);
        if (m && options.answer_launch && m->name_space == ns_receiver &&
            m->payload.find("\"LAUNCH\"") != std::string::npos)
            write(encode_cast_message(
                "receiver-0", m->source, std::string(ns_receiver),
                R"({"requestId":1,"status":{"applications":[{"appId":"7E0A5D31","sessionId":"session-42","transportId":"transport-7"}]},"type":"RECEIVER_STATUS"})"));
        return !(options.stop_reading && m && m->payload.find("\"LAUNCH\"") != std::string::npos);
    }

    void write(std::string message) {
        queue.push_back(std::make_shared<std::string>(cast_frame(message)));
        if (!writing)
            write_next();
    }
    void write_next() {
        if (queue.empty() || !stream) {
            writing = false;
            return;
        }
        writing = true;
        auto next = queue.front();
        queue.erase(queue.begin());
        asio::async_write(*stream, asio::buffer(*next),
                          [self = shared_from_this(), next](error_code, std::size_t) { self->write_next(); });
    }
};

StandInDevice::StandInDevice(StandInOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {
    const auto pem = make_expired_self_signed(impl_->options.key);
    impl_->tls.use_certificate_chain(asio::buffer(pem.cert));
    impl_->tls.use_private_key(asio::buffer(pem.key), asio::ssl::context::pem);
    SSL_CTX* ctx = impl_->tls.native_handle();
    if (impl_->options.min_version)
        SSL_CTX_set_min_proto_version(ctx, impl_->options.min_version);
    if (impl_->options.max_version)
        SSL_CTX_set_max_proto_version(ctx, impl_->options.max_version);
    if (!impl_->options.sigalgs.empty())
        SSL_CTX_set1_sigalgs_list(ctx, impl_->options.sigalgs.c_str());
    if (impl_->options.stop_reading)
        impl_->acceptor.set_option(asio::socket_base::receive_buffer_size(4096));
    port_ = impl_->acceptor.local_endpoint().port();
    impl_->accept();
    impl_->thread = std::thread([impl = impl_] { impl->io.run(); });
}

StandInDevice::~StandInDevice() {
    impl_->io.stop();
    impl_->thread.join();
    // The pending handlers hold the device; closing everything and draining them lets it go.
    error_code ec;
    impl_->acceptor.close(ec);
    if (impl_->stream)
        impl_->stream->next_layer().close(ec);
    if (impl_->silent_socket)
        impl_->silent_socket->close(ec);
    impl_->io.restart();
    impl_->io.run();
}

std::vector<std::string> StandInDevice::frames() {
    std::lock_guard lock(impl_->mutex);
    return impl_->frames;
}

std::vector<CastMessage> StandInDevice::messages() {
    std::vector<CastMessage> out;
    for (const auto& f : frames())
        if (auto m = decode_cast_message(f))
            out.push_back(*m);
    return out;
}

bool StandInDevice::wait_for(const std::function<bool(const std::vector<CastMessage>&)>& done,
                             std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (done(messages()))
            return true;
        std::unique_lock lock(impl_->mutex);
        impl_->cv.wait_for(lock, std::chrono::milliseconds(20));
    }
    return done(messages());
}

void StandInDevice::send(const std::string& source, const std::string& destination, const std::string& ns,
                         const std::string& payload) {
    asio::post(impl_->io,
               [impl = impl_, m = encode_cast_message(source, destination, ns, payload)] { impl->write(m); });
}

int StandInDevice::accepted() {
    std::lock_guard lock(impl_->mutex);
    return impl_->accepted;
}

void StandInDevice::drop_connection() {
    asio::post(impl_->io, [impl = impl_] {
        if (impl->stream) {
            error_code ec;
            impl->stream->next_layer().close(ec);
        }
    });
}

} // namespace quib::cast::test
