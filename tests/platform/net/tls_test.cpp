// HTTPS: server verification by default, the caller's explicit exceptions, client certificates
// and the TLS versions offered.
#include <gtest/gtest.h>

#include "kx/net/cert_context.h"
#include "kx/net/trust.h"
#include "net_test_support.h"
#include "support/server/test_pki.h"

using namespace nettest;
using kxtest::ClientCertificateDemand;
using kxtest::HttpResponse;
using kxtest::ServerCertificate;
using kxtest::ServerOptions;
using kxtest::TestPki;
using kxtest::TestServer;

namespace {

// The ASSERT leaves only this helper, not the test that calls it. If the root cannot be added, the
// test runs on and its later fetches are likely to fail as well.
void TrustTestCa() {
  const std::string& pem = TestPki::Get().CaPem();
  ASSERT_TRUE(KxAddTrustedRootCertificate(pem.data(), pem.size()));
}

// Outcome of one fetch. A failed exchange fills `error` and leaves `status` at 0, and a successful
// one does the reverse. `failure_flags` is filled on either path and stays 0 when no secure
// failure was notified.
struct TlsAnswer {
  DWORD error = 0;
  DWORD status = 0;
  DWORD failure_flags = 0;
};

// Runs one whole exchange on a new Client, so options set for one call do not carry over to the
// next, even against the same server. The certificate stays the caller's to free.
TlsAnswer Fetch(TestServer& server, DWORD security_flags = 0, PCCERT_CONTEXT certificate = nullptr) {
  server.SetHandler([](const kxtest::HttpRequest&) { return HttpResponse::Text(200, "secure"); });
  Client client(server);
  Recorder recorder;
  // The mask asks for secure failures alone, so closing the handles does not call back into the
  // recorder, which is destroyed before the client because it is declared after it.
  WinHttpSetStatusCallback(client.request.get(), &Recorder::Callback, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);
  // With no flags the option is not touched at all, so such a fetch exercises the default checks
  // rather than an explicit zero.
  if (security_flags) {
    EXPECT_TRUE(WinHttpSetOption(client.request.get(), WINHTTP_OPTION_SECURITY_FLAGS, &security_flags,
                                 sizeof security_flags));
  }
  if (certificate) {
    // The option takes the context structure itself with its size, not a pointer to the pointer.
    // The cast is needed because WinHttpSetOption takes a non-const buffer.
    EXPECT_TRUE(WinHttpSetOption(client.request.get(), WINHTTP_OPTION_CLIENT_CERT_CONTEXT,
                                 const_cast<CERT_CONTEXT*>(certificate), sizeof(CERT_CONTEXT)));
  }
  TlsAnswer answer;
  // The recorder's address travels as the request context and comes back as the callback's
  // `context` argument. The response is awaited only if sending worked, and the last error is read
  // straight after the failing call, before another call can replace it.
  if (!WinHttpSendRequest(client.request.get(), nullptr, 0, nullptr, 0, 0, reinterpret_cast<DWORD_PTR>(&recorder)) ||
      !WinHttpReceiveResponse(client.request.get(), nullptr)) {
    answer.error = GetLastError();
  } else {
    answer.status = StatusOf(client.request.get());
  }
  // The flags of all notifications are joined with OR, so a certificate with two faults shows both
  // bits whether they come in one notification or in two.
  for (const Notification& n : recorder.Take())
    if (n.status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE) answer.failure_flags |= n.number;
  return answer;
}

// Builds the context from the test client's PEM certificate and its private key. The result may be
// null, with the reason in the last error, and otherwise must be released with
// CertFreeCertificateContext.
PCCERT_CONTEXT ClientContext() {
  const auto& client = TestPki::Get().Client();
  return KxCreateClientCertificateContext(reinterpret_cast<const BYTE*>(client.certificatePem.data()),
                                          static_cast<DWORD>(client.certificatePem.size()),
                                          reinterpret_cast<const BYTE*>(client.privateKeyPem.data()),
                                          static_cast<DWORD>(client.privateKeyPem.size()), nullptr);
}

}  // namespace

TEST(WinHttpTls, TrustedServerAnswers) {
  TrustTestCa();
  TestServer server({.tls = true});
  TlsAnswer answer = Fetch(server);
  EXPECT_EQ(answer.error, 0u);
  EXPECT_EQ(answer.status, 200u);
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The status alone would also be 200 over plain HTTP, so the server's own record must show that
  // the request came in over TLS.
  EXPECT_TRUE(requests[0].tls);
}

// The flags are compared for equality, so an unknown root must not be reported together with a
// name or date fault. The request count of 0 shows that the refusal came before any request
// reached the server.
TEST(WinHttpTls, UnknownRootIsRefusedByDefault) {
  TestServer server({.tls = true});  // the test CA is not trusted in this test
  TlsAnswer answer = Fetch(server);
  EXPECT_EQ(answer.error, ERROR_WINHTTP_SECURE_FAILURE);
  EXPECT_EQ(answer.failure_flags, WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA);
  EXPECT_EQ(server.RequestCount(), 0u);
}

// Each faulty server certificate fails with its own flag, passes only with the matching ignore
// flag, and still fails with another ignore flag.
struct BadCertificateCase {
  // Becomes the test's suffix, so it must be unique and use only characters that gtest accepts in
  // names.
  const char* name;
  ServerCertificate certificate;
  DWORD failure_flag;
  DWORD matching_ignore;
  // An ignore flag for a different fault than the one this certificate has. The fetch must still
  // fail with it, which shows that one exception does not open the others.
  DWORD other_ignore;
};

class BadServerCertificate : public testing::TestWithParam<BadCertificateCase> {};

// Three fetches go to the same server, first with no exception, then with the wrong one, then with
// the matching one. They stay independent because each has its own session.
TEST_P(BadServerCertificate, RefusedUnlessExplicitlyIgnored) {
  const BadCertificateCase& c = GetParam();
  TrustTestCa();
  TestServer server({.tls = true, .certificate = c.certificate});
  TlsAnswer refused = Fetch(server);
  EXPECT_EQ(refused.error, ERROR_WINHTTP_SECURE_FAILURE);
  // Only the expected bit is required here, so a certificate may report further faults without
  // failing the test. The flags are printed in hex on a mismatch.
  EXPECT_EQ(refused.failure_flags & c.failure_flag, c.failure_flag) << std::hex << refused.failure_flags;
  TlsAnswer still_refused = Fetch(server, c.other_ignore);
  EXPECT_EQ(still_refused.error, ERROR_WINHTTP_SECURE_FAILURE);
  TlsAnswer accepted = Fetch(server, c.matching_ignore);
  EXPECT_EQ(accepted.error, 0u);
  EXPECT_EQ(accepted.status, 200u);
}

// The ignore flags rotate through the cases: the one that must not help SelfSigned is the one that
// must help Expired, and so on. Each of the three is thus tried once as the right exception and
// once as the wrong one.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadServerCertificate,
    testing::Values(BadCertificateCase{"SelfSigned", ServerCertificate::SelfSigned,
                                       WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, SECURITY_FLAG_IGNORE_UNKNOWN_CA,
                                       SECURITY_FLAG_IGNORE_CERT_DATE_INVALID},
                    BadCertificateCase{"WrongHost", ServerCertificate::WrongHost,
                                       WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID,
                                       SECURITY_FLAG_IGNORE_CERT_CN_INVALID, SECURITY_FLAG_IGNORE_UNKNOWN_CA},
                    BadCertificateCase{"Expired", ServerCertificate::Expired,
                                       WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID,
                                       SECURITY_FLAG_IGNORE_CERT_DATE_INVALID, SECURITY_FLAG_IGNORE_CERT_CN_INVALID}),
    [](const testing::TestParamInfo<BadCertificateCase>& info) { return std::string(info.param.name); });

// The parameter is the server's `tls12Only` setting.
class ClientCertificateDemanded : public testing::TestWithParam<bool> {};

TEST_P(ClientCertificateDemanded, WithoutOneTheRequestNeedsACertificate) {
  TrustTestCa();
  ServerOptions options{.tls = true, .clientCertificate = ClientCertificateDemand::Required};
  options.tls12Only = GetParam();  // TLS 1.3 refuses after the handshake, as a failed read
  TestServer server(options);
  TlsAnswer answer = Fetch(server);
  EXPECT_EQ(answer.error, ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED);
  // The missing certificate must stop the exchange before the server counts a request, in both
  // protocol versions, although the refusal reaches the client at different points.
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_P(ClientCertificateDemanded, WithOneTheServerSeesIt) {
  TrustTestCa();
  ServerOptions options{.tls = true, .clientCertificate = ClientCertificateDemand::Required};
  options.tls12Only = GetParam();
  TestServer server(options);
  PCCERT_CONTEXT certificate = ClientContext();
  ASSERT_NE(certificate, nullptr) << GetLastError();
  TlsAnswer answer = Fetch(server, 0, certificate);
  CertFreeCertificateContext(certificate);  // the request keeps its own reference
  EXPECT_EQ(answer.error, 0u);
  EXPECT_EQ(answer.status, 200u);
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // A status of 200 shows only that some certificate was accepted. The subject ties it to the
  // context that was passed in.
  EXPECT_EQ(requests[0].clientCertificateSubject, TestPki::Get().Client().subject);
}

// False leaves `tls12Only` off and is named Tls13, and true is named Tls12.
INSTANTIATE_TEST_SUITE_P(Versions, ClientCertificateDemanded, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Tls12" : "Tls13");
                         });

// Here the server asks for a certificate but does not insist on one, so having none to offer must
// not turn into ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED.
TEST(WinHttpTls, OptionalDemandWithoutCertificateSucceeds) {
  TrustTestCa();
  TestServer server({.tls = true, .clientCertificate = ClientCertificateDemand::Optional});
  TlsAnswer answer = Fetch(server);
  EXPECT_EQ(answer.error, 0u);
  EXPECT_EQ(answer.status, 200u);
}

TEST(WinHttpTls, Pkcs12ClientCertificateIsPresented) {
  TrustTestCa();
  TestServer server({.tls = true, .clientCertificate = ClientCertificateDemand::Required});
  std::vector<uint8_t> pfx = TestPki::Get().ClientPkcs12("pfx pass");
  // A wrong password must yield no context at all, and the error must be the one for unreadable
  // data. The same bytes open below with the right password, so the password is the only cause.
  EXPECT_EQ(KxCreateClientCertificateContextFromPkcs12(pfx.data(), static_cast<DWORD>(pfx.size()), "wrong"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  PCCERT_CONTEXT certificate =
      KxCreateClientCertificateContextFromPkcs12(pfx.data(), static_cast<DWORD>(pfx.size()), "pfx pass");
  ASSERT_NE(certificate, nullptr);
  TlsAnswer answer = Fetch(server, 0, certificate);
  CertFreeCertificateContext(certificate);
  EXPECT_EQ(answer.status, 200u);
}

TEST(WinHttpTls, OnlyTls12AndLaterAreOfferedByDefault) {
  OwnedHandle session(WinHttpOpen(u"kx", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0));
  DWORD protocols = 0, size = sizeof protocols;
  ASSERT_TRUE(WinHttpQueryOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, &size));
  // The whole mask is compared, so an older protocol added to the default would fail here too.
  EXPECT_EQ(protocols, WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3);
  DWORD only_ssl = WINHTTP_FLAG_SECURE_PROTOCOL_SSL3;
  // SSL 3 on its own must be refused when the option is set, rather than later when a connection
  // is made.
  EXPECT_FALSE(WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &only_ssl, sizeof only_ssl));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(WinHttpTls, ProtocolChoiceIsHonoured) {
  TrustTestCa();
  TestServer server({.tls = true, .tls12Only = true});
  server.SetHandler([](const kxtest::HttpRequest&) { return HttpResponse::Text(200, "ok"); });
  Client client(server);
  DWORD only13 = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
  // The option is set on the session after the request was opened, so the choice must still take
  // effect when the request is sent. TLS 1.3 alone against a server limited to TLS 1.2 leaves no
  // common version.
  ASSERT_TRUE(WinHttpSetOption(client.session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &only13, sizeof only13));
  EXPECT_FALSE(WinHttpSendRequest(client.request.get(), nullptr, 0, nullptr, 0, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_SECURE_CHANNEL_ERROR);
  // Fetch opens a session of its own, so the narrowed choice above does not reach it.
  EXPECT_EQ(Fetch(server).status, 200u);  // the default offers TLS 1.2 too
}

// Faulty input has to be caught when a context is made or attached, with a different error for
// each kind: a key that does not match, bytes that do not parse, a context without a key and a
// context of unknown origin.
TEST(WinHttpCertificates, ContextsAreCheckedWhenMade) {
  const auto& pki = TestPki::Get();
  const auto& client = pki.Client();
  const auto& other = pki.Server();
  // A key that is not the certificate's.
  EXPECT_EQ(KxCreateClientCertificateContext(reinterpret_cast<const BYTE*>(client.certificatePem.data()),
                                             static_cast<DWORD>(client.certificatePem.size()),
                                             reinterpret_cast<const BYTE*>(other.privateKeyPem.data()),
                                             static_cast<DWORD>(other.privateKeyPem.size()), nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_CLIENT_CERT_NO_PRIVATE_KEY);
  const char junk[] = "not a certificate";
  // `sizeof junk` counts the terminating zero as well, which makes no difference to data that must
  // be rejected anyway.
  EXPECT_EQ(KxCreateClientCertificateContext(reinterpret_cast<const BYTE*>(junk), sizeof junk,
                                             reinterpret_cast<const BYTE*>(junk), sizeof junk, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));

  // DER in, DER out; without a key it cannot be a client certificate.
  PCCERT_CONTEXT plain = CertCreateCertificateContext(X509_ASN_ENCODING, client.certificateDer.data(),
                                                      static_cast<DWORD>(client.certificateDer.size()));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(plain->pbCertEncoded, plain->pbCertEncoded + plain->cbCertEncoded),
            client.certificateDer);
  EXPECT_FALSE(KxCertificateContextHasPrivateKey(plain));
  // This request is never sent. It exists only so that the option can be set on it, so nothing has
  // to listen on port 443.
  OwnedHandle session(WinHttpOpen(u"kx", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0));
  OwnedHandle connection(WinHttpConnect(session.get(), u"localhost", 443, 0));
  OwnedHandle request(WinHttpOpenRequest(connection.get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                         WINHTTP_FLAG_SECURE));
  EXPECT_FALSE(WinHttpSetOption(request.get(), WINHTTP_OPTION_CLIENT_CERT_CONTEXT, const_cast<CERT_CONTEXT*>(plain),
                                sizeof(CERT_CONTEXT)));
  EXPECT_EQ(GetLastError(), ERROR_WINHTTP_CLIENT_CERT_NO_PRIVATE_KEY);
  CERT_CONTEXT forged = *plain;  // not one the layer made
  // The copy has the same field values and pointers as `plain` but another address. It fails with
  // a different error than `plain` did, so the context is recognised by its identity and not by
  // its contents.
  EXPECT_FALSE(WinHttpSetOption(request.get(), WINHTTP_OPTION_CLIENT_CERT_CONTEXT, &forged, sizeof forged));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // Duplicating returns the same pointer and raises the count from 1 to 2. The first free takes it
  // back to 1, so the context is still valid for the second, which takes it to 0.
  PCCERT_CONTEXT copy = CertDuplicateCertificateContext(plain);
  EXPECT_EQ(copy, plain);
  EXPECT_TRUE(CertFreeCertificateContext(plain));
  EXPECT_TRUE(CertFreeCertificateContext(copy));
  EXPECT_FALSE(CertFreeCertificateContext(copy));  // the count is spent: no double free
}
