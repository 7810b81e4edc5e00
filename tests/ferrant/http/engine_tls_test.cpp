// HTTPS through the engine: server certificates verified unless a DWORD setting says otherwise,
// TLS 1.2 or later by default, and client certificates named by serial and issuer.
#include <gtest/gtest.h>

#include "support/ferrant/certificate_test_support.h"
#include "engine_test_support.h"
#include "http/certificate_callbacks.h"
#include "http/certificate_store.h"
#include "kx/net/trust.h"
#include "kx/registry.h"
#include "support/seam_guard.h"
#include "support/server/test_pki.h"
#include "support/transport_errors.h"

namespace {

using kxtest::ClientCertificateDemand;
using kxtest::HttpRequest;
using kxtest::HttpResponse;
using kxtest::ServerCertificate;
using kxtest::ServerOptions;
using kxtest::TestPki;
using kxtest::TestServer;

// The test CA is trusted in every test here, so a refused connection comes from the certificate or
// setting under test and not from an unknown test CA.
class EngineTls : public testing::Test {
 protected:
  void SetUp() override { TrustTestCa(); }
  void TearDown() override { KxClearTrustedRootCertificates(); }
};

TEST_F(EngineTls, ServerCertificatesAreVerifiedUnlessAStoredDWordSaysOtherwise) {
  enum class Stored { None, DWord, Text };
  // The stored bits map to different bits in SecurityFlags: 1 gives 0x1000, 2 gives 0x100 and 4
  // gives 0x2000. Storing 0xF gives 0x3300, so the remaining bit, 8, accounts for 0x200. A bit
  // helps only against its own fault: ignoring the name does not rescue a self-signed certificate.
  // The same 2 stored as text has no effect, so the flags stay 0.
  const struct {
    const char* name;
    ServerCertificate certificate;
    Stored stored;
    DWORD ignore;
    bool accepted;
    DWORD securityFlags;
  } cases[] = {
      {"issued by the trusted CA", ServerCertificate::IssuedByTestCa, Stored::None, 0, true, 0},
      {"self-signed", ServerCertificate::SelfSigned, Stored::None, 0, false, 0},
      {"self-signed, ignore as text", ServerCertificate::SelfSigned, Stored::Text, 2, false, 0},
      {"self-signed, unknown authority ignored", ServerCertificate::SelfSigned, Stored::DWord, 2, true, 0x100},
      {"self-signed, only the name ignored", ServerCertificate::SelfSigned, Stored::DWord, 1, false, 0x1000},
      {"wrong host", ServerCertificate::WrongHost, Stored::None, 0, false, 0},
      {"wrong host, name ignored", ServerCertificate::WrongHost, Stored::DWord, 1, true, 0x1000},
      {"expired", ServerCertificate::Expired, Stored::None, 0, false, 0},
      {"expired, date ignored", ServerCertificate::Expired, Stored::DWord, 4, true, 0x2000},
      {"expired, every check ignored", ServerCertificate::Expired, Stored::DWord, 0xF, true, 0x3300},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    // Starts each row without stored settings. The plain "wrong host" row follows one that stored
    // 1, and that leftover value would make the wrong host acceptable.
    RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Brindle\\Corvana\\WEB");
    if (each.stored == Stored::DWord) SetWebDWord(u"IgnoreSecurityFlags", each.ignore);
    if (each.stored == Stored::Text) SetWebText(u"IgnoreSecurityFlags", u"2");
    TestServer server(ServerOptions{.tls = true, .certificate = each.certificate});
    server.SetHandler([](const HttpRequest&) { return HttpResponse::Text(200, "secret"); });
    auto http = MakeComponent(server, "/tls");
    EXPECT_EQ(http->StartAndCheck(20000), each.accepted) << http->LastError();
    EXPECT_EQ(http->SecurityFlags(), each.securityFlags);
    if (each.accepted) {
      EXPECT_EQ(http->Text(), "secret");
    } else {
      EXPECT_EQ(http->LastError(), 12175u);  // the server's certificate, not a client certificate
      // The handler would have answered "secret", so an empty stream shows that no body was
      // delivered over the refused connection.
      EXPECT_EQ(http->ResponseStream().Size(), 0u);
    }
  }
}

TEST_F(EngineTls, ProtocolsAreTls12OrLaterUnlessStored) {
  // The default 0x2800 is 0x2000 + 0x800 and so contains the bit that the second row calls TLS
  // 1.2. All three masks contain 0x800, so each row can connect to a server that speaks only TLS
  // 1.2.
  const struct {
    const char* name;
    bool stored;
    DWORD value;
    DWORD expected;
  } cases[] = {
      {"absent", false, 0, 0x2800},
      {"TLS 1.2 only", true, 0x800, 0x800},
      {"older protocols too", true, 0xAA0, 0xAA0},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\Brindle\\Corvana\\WEB");
    if (each.stored) SetWebDWord(u"EnabledSecureProtocols", each.value);
    TestServer server(ServerOptions{.tls = true, .tls12Only = true});
    server.SetHandler([](const HttpRequest&) { return HttpResponse::Text(200, "ok"); });
    auto http = MakeComponent(server, "/p");
    ASSERT_TRUE(http->StartAndCheck(20000)) << http->LastError();
    // The mask differs from row to row while the negotiated version stays the same, so the two
    // checks separate what the engine allows from what the connection ends up using.
    EXPECT_EQ(http->SecureProtocols(), each.expected);
    EXPECT_EQ(server.Requests().at(0).tlsVersion, "TLSv1.2");
  }
  // A plain session reads no TLS settings.
  TestServer plain;
  // The 0xAA0 stored by the last row is still in place during this request.
  plain.SetHandler([](const HttpRequest&) { return HttpResponse::Text(200, "ok"); });
  auto http = MakeComponent(plain, "/p");
  ASSERT_TRUE(http->StartAndCheck(20000));
}

TEST_F(EngineTls, TheClientCertificateNamedBySerialAndIssuerIsPresented) {
  const auto& client = TestPki::Get().Client();
  // The store file holds the certificate together with its private key, which the client needs to
  // prove itself in the handshake. It has to be written before GetCertContext looks the
  // certificate up.
  WriteStoreFile("client.pem", client.certificatePem + client.privateKeyPem);
  // This context is built from the certificate alone and has no private key. It serves only to
  // work out the serial and issuer keys for the lookup, never to sign in.
  TCertContextRef plain(CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                                     client.certificateDer.data(),
                                                     static_cast<DWORD>(client.certificateDer.size())));
  auto callbacks = CreateCertCallbacks();
  callbacks->SetCertKeys(CertSerialNumberKey(plain.Get()), CertIssuerKey(plain.Get()));
  // A context here proves that the two keys led to the certificate in the store file, so a later
  // failure would lie in presenting it and not in finding it.
  ASSERT_NE(callbacks->GetCertContext(), nullptr);
  callbacks->SetIsCertApplied(true);

  TestServer server(ServerOptions{.tls = true, .clientCertificate = ClientCertificateDemand::Required});
  server.SetHandler([](const HttpRequest&) { return HttpResponse::Text(200, "known client"); });
  auto http = MakeComponent(server, "/cert");
  // The component gets a bare pointer and the test keeps ownership. Because callbacks is declared
  // before http, it is destroyed after it.
  http->SetCertCallbacks(callbacks.get());
  ASSERT_TRUE(http->StartAndCheck(20000)) << http->LastError();
  EXPECT_EQ(http->Text(), "known client");
  const std::vector<HttpRequest> requests = server.Requests();
  ASSERT_FALSE(requests.empty());
  // Only the last recorded request is examined, so an earlier attempt without the certificate
  // would not fail the test.
  EXPECT_EQ(requests.back().clientCertificateSubject, client.subject);
  EXPECT_TRUE(callbacks->GetIsCertApplied());
}

TEST_F(EngineTls, NoClientCertificateAndNoDialogEndsWithTheUncatchableError) {
  TestServer server(ServerOptions{.tls = true, .clientCertificate = ClientCertificateDemand::Required});
  const struct {
    const char* name;
    bool callbacks;
  } cases[] = {{"no certificate state", false}, {"dialog off", true}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    // A new state has no certificate keys and its dialog has not been turned on. The first row
    // creates one too but does not attach it, so the engine runs there with no certificate state
    // at all.
    auto callbacks = CreateCertCallbacks();
    auto http = MakeComponent(server, "/cert");  // RaiseExceptions off: this error passes anyway
    if (each.callbacks) http->SetCertCallbacks(callbacks.get());
    EXPECT_THROW(http->StartAndCheck(20000), EClientCertificateError);
    // The error code is set before the exception leaves StartAndCheck, so it can still be read
    // afterwards. It differs from the 12175 that reports a bad server certificate.
    EXPECT_EQ(http->LastError(), 12044u);
  }
}

TEST_F(EngineTls, TheDialogPicksTheCertificateOnDemand) {
  const auto& client = TestPki::Get().Client();
  WriteStoreFile("client.pem", client.certificatePem + client.privateKeyPem);
  int shown = 0;
  // Stands in for the real dialog, so no window is needed. It returns an index into the offered
  // certificates, here the first, or -1 when there are none. The lambda refers to shown, which is
  // therefore declared before the guard.
  kxtest::SeamGuard dialog(&SetCertSelectionDialog, [&shown](HWND, const std::vector<PCCERT_CONTEXT>& offered) {
    ++shown;
    return offered.empty() ? -1 : 0;
  });
  auto callbacks = CreateCertCallbacks();
  // No keys are set, so the dialog is the only way to a certificate. With it left off, the same
  // demand ends in the exception tested above.
  callbacks->SetShowCertDialog(true);
  TestServer server(ServerOptions{.tls = true, .clientCertificate = ClientCertificateDemand::Required});
  server.SetHandler([](const HttpRequest&) { return HttpResponse::Text(200, "picked"); });
  auto http = MakeComponent(server, "/cert");
  http->SetCertCallbacks(callbacks.get());
  ASSERT_TRUE(http->StartAndCheck(20000)) << http->LastError();
  EXPECT_EQ(http->Text(), "picked");
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(http->ShowedCertDlgCount(), 1);
  // The choice is kept: the next request presents it without asking.
  ASSERT_TRUE(http->StartAndCheck(20000)) << http->LastError();
  EXPECT_EQ(shown, 1);
}

}  // namespace
