/*
 * Has the server's loopback certificate maker write into the folder and fill both paths of `out`.
 */
#include "tests/support/testcert.h"

#include "testserver/loopbackcert.h"

namespace kxtest {

bool MakeTestCertificate(const std::filesystem::path& folder, TestCertificate* out, std::string* error) {
  return vaultrix::MakeLoopbackCertificate(folder, 3, &out->cert_file, &out->key_file, error);
}

}  // namespace kxtest
