#pragma once
#include <string>

namespace quib::server::test {

// A CA made for the test run and a server certificate that it signed for 127.0.0.1.
struct TestPki {
    std::string ca_pem;
    std::string server_cert_pem;
    std::string server_key_pem;
};

TestPki make_test_pki(const std::string& ca_name);

// Writes text to a new file in a fresh temporary directory and gives its path.
std::string write_temp_file(const std::string& name, const std::string& text);
// Removes a file made by write_temp_file and its directory.
void remove_temp_file(const std::string& path);

} // namespace quib::server::test
