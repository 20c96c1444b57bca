#pragma once
// How a Cast session trusts its device. Devices present certificates of their own that chain to no
// trust store and name no host, so any certificate is accepted; the handshake signature must still
// verify with the presented certificate's key, so the connection is encrypted to whoever holds it.
// Who the device is, TLS does not establish.
#include "common/result.hpp"

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <string>

namespace quib::cast {

// The signature schemes offered to the device, in order: ECDSA P-384/SHA-384, ECDSA P-256/SHA-256,
// Ed25519, RSA-PSS with SHA-512, -384, -256, RSA PKCS #1 v1.5 with SHA-512, -384, -256. TLS 1.3
// allows only the first six for its handshake signature and binds each ECDSA scheme to its curve.
inline constexpr const char* cast_signature_schemes =
    "ECDSA+SHA384:ECDSA+SHA256:ed25519:rsa_pss_rsae_sha512:rsa_pss_rsae_sha384:rsa_pss_rsae_sha256:"
    "RSA+SHA512:RSA+SHA384:RSA+SHA256";

struct CastDeviceCertificate {
    // "CastDeviceCertificate" and the TLS library that checks the signatures.
    static std::string describe();
    // A client context for TLS 1.2 and 1.3 with this policy and no client certificate; the
    // session never sets a server name, so no SNI goes out (the device is named by its address).
    static result<std::shared_ptr<boost::asio::ssl::context>> client_context();
};

} // namespace quib::cast
