// A self-signed certificate for a server on loopback, made by the openssl
// command: CN=localhost with the subject alternative names DNS:localhost and
// IP:127.0.0.1 (RSA 2048).  The certificate file is also the CA file that a
// client is told to trust.
#pragma once

#include <filesystem>
#include <string>

namespace vaultrix {

// Writes "cert.pem" and "key.pem" (owner-only) into `folder`, valid for
// `days`.  Returns false with the reason in *error when the command is missing
// or fails.
bool MakeLoopbackCertificate(const std::filesystem::path& folder, int days, std::filesystem::path* certFile,
                             std::filesystem::path* keyFile, std::string* error);

}  // namespace vaultrix
