// A self-signed certificate for the loopback test server, made at test time.
#pragma once

#include <filesystem>
#include <string>

namespace kxtest {

// The two PEM files of a certificate; the certificate file is also the CA
// file a client is told to trust.
struct TestCertificate {
  std::filesystem::path cert_file;
  std::filesystem::path key_file;
};

// Makes a self-signed certificate for CN=localhost with the subject
// alternative names DNS:localhost and IP:127.0.0.1 (RSA 2048, valid for a
// few days) by running the openssl command, writing "cert.pem" and "key.pem"
// into `folder`. Returns false with the reason in *error when the command is
// missing or fails.
bool MakeTestCertificate(const std::filesystem::path& folder, TestCertificate* out, std::string* error);

}  // namespace kxtest
