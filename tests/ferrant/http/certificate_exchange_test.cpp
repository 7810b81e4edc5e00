// A TLS server that demands a client certificate gets the one the settings name by serial number
// and issuer, found in the user's store and handed over through the certificate callbacks.
#include <gtest/gtest.h>

#include "support/ferrant/certificate_test_support.h"
#include "http/certificate_callbacks.h"
#include "kx/hresult.h"
#include "kx/lasterror.h"
#include "kx/net/trust.h"
#include "kx/registry.h"
#include "kx/winhttp.h"
#include "support/server/test_pki.h"
#include "support/server/test_server.h"

namespace {

using kxtest::ClientCertificateDemand;
using kxtest::HttpResponse;
using kxtest::ServerOptions;
using kxtest::TestPki;
using kxtest::TestServer;

struct Handle {
  HINTERNET value;
  ~Handle() {
    if (value) WinHttpCloseHandle(value);
  }
};

// One GET over the layer; the HTTP status, or 0 with `error` set.
DWORD Get(const TestServer& server, PCCERT_CONTEXT certificate, DWORD& error) {
  error = 0;
  Handle session{WinHttpOpen(u"kx", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0)};
  Handle connection{WinHttpConnect(session.value, u"localhost", server.Port(), 0)};
  Handle request{WinHttpOpenRequest(connection.value, u"GET", u"/cert", nullptr, nullptr, nullptr, WINHTTP_FLAG_SECURE)};
  if (!request.value) {
    error = GetLastError();
    return 0;
  }
  if (certificate && !WinHttpSetOption(request.value, WINHTTP_OPTION_CLIENT_CERT_CONTEXT,
                                       const_cast<CERT_CONTEXT*>(certificate), sizeof(CERT_CONTEXT))) {
    error = GetLastError();
    return 0;
  }
  if (!WinHttpSendRequest(request.value, nullptr, 0, nullptr, 0, 0, 0) || !WinHttpReceiveResponse(request.value, nullptr)) {
    error = GetLastError();
    return 0;
  }
  DWORD status = 0;
  DWORD size = sizeof status;
  WinHttpQueryHeaders(request.value, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &status, &size,
                      nullptr);
  return status;
}

void SetWebValue(const char16_t* name, DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Brindle\\Corvana\\WEB", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(CertificateExchange, TheServerGetsTheCertificateNamedBySerialAndIssuer) {
  const std::string& caPem = TestPki::Get().CaPem();
  ASSERT_TRUE(KxAddTrustedRootCertificate(caPem.data(), caPem.size()));
  TestServer server(ServerOptions{.tls = true, .clientCertificate = ClientCertificateDemand::Required});
  server.SetHandler([](const kxtest::HttpRequest&) { return HttpResponse::Text(200, "hello"); });

  // The trusted client certificate and a decoy from an authority the server does not trust.
  const auto& client = TestPki::Get().Client();
  const auto& decoy = TestPki::Get().UntrustedClient();
  WriteStoreFile("1_decoy.pem", decoy.certificatePem + decoy.privateKeyPem);
  WriteStoreFile("2_client.pfx", TestPki::Pkcs12(client, ""));

  DWORD error = 0;
  EXPECT_EQ(Get(server, nullptr, error), 0u);
  EXPECT_EQ(error, ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED);

  // The keys as the settings hold them: serial reversed with its sign byte, issuer encoded.
  TCertContextRef plain(CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                     client.certificateDer.data(),
                                                     static_cast<DWORD>(client.certificateDer.size())));
  const std::vector<uint8_t> serial = CertSerialNumberKey(plain.Get());
  const std::vector<uint8_t> issuer = CertIssuerKey(plain.Get());
  ASSERT_EQ(serial, std::vector<uint8_t>(client.serial.rbegin(), client.serial.rend()));
  SetWebValue(u"UseClientCertification", REG_SZ, u"Y", 4);
  SetWebValue(u"CertificateSerialNumber", REG_BINARY, serial.data(), static_cast<DWORD>(serial.size()));
  SetWebValue(u"CertificateIssuer", REG_BINARY, issuer.data(), static_cast<DWORD>(issuer.size()));

  PCCERT_CONTEXT loaded = nullptr;
  ASSERT_TRUE(TryLoadClientCertFromReg(u"WEB", loaded));
  const auto callbacks = CreateCertCallbacks();
  callbacks->SetCertContext(loaded);
  callbacks->SetIsCertApplied(true);
  CertFreeCertificateContext(loaded);

  EXPECT_EQ(Get(server, callbacks->GetCertContext(), error), 200u) << error;
  const std::vector<kxtest::HttpRequest> requests = server.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().clientCertificateSubject, client.subject);
  KxClearTrustedRootCertificates();
}

}  // namespace
