// Self-tests of the test server over TLS, with libcurl as the client, and of the test PKI.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstring>

#include "support/server/test_pki.h"
#include "support/server/test_server.h"

namespace kxtest {
namespace {

// The tests start a TestServer with the TLS options in question, send GETs through Fetch as a
// TlsClient describes, and compare the TlsAnswer with the requests and connections the server
// recorded. Certificates and keys come from the one TestPki behind TestPki::Get(), and some checks
// open that material directly with OpenSSL. During a transfer libcurl hands over the body in
// pieces, which are appended here to the string behind out. Returning anything but the full byte
// count would make libcurl abort the transfer with a write error.
size_t CollectTlsBody(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The defaults describe a strict client that trusts the test CA and presents no certificate, so {}
// is the good case and a test names only what it changes. The pointers are borrowed and must stay
// valid until Fetch returns.
struct TlsClient {
  bool trustTestCa = true;
  bool verify = true;
  bool verifyHost = true;
  const CertificateAndKey* clientCertificate = nullptr;
  // Fetch applies this after clientCertificate and through the same certificate option, so set
  // only one of the two.
  const std::vector<uint8_t>* pkcs12 = nullptr;
  const char* pkcs12Password = nullptr;
};

struct TlsAnswer {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  long connectsMade = 0;
};

// CURL_BLOB_COPY makes libcurl keep its own copy, so the buffer need not outlive this call. The
// const_cast is there because curl_blob holds a plain void pointer.
void SetBlob(CURL* curl, CURLoption option, const void* data, size_t size) {
  curl_blob blob{const_cast<void*>(data), size, CURL_BLOB_COPY};
  curl_easy_setopt(curl, option, &blob);
}

// Runs the given number of GETs of the URL on one handle, so the connection can be reused.
TlsAnswer Fetch(const std::string& url, const TlsClient& client, int times = 1) {
  TlsAnswer answer;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Timeouts must not rely on signals, which act on the whole process.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectTlsBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
  const TestPki& pki = TestPki::Get();
  // Naming a file that does not exist replaces the default CA bundle, so without the test CA a
  // verified transfer fails whatever the machine itself trusts.
  if (client.trustTestCa) SetBlob(curl, CURLOPT_CAINFO_BLOB, pki.CaPem().data(), pki.CaPem().size());
  else curl_easy_setopt(curl, CURLOPT_CAINFO, "/nonexistent-kxtest-ca.pem");
  // Clears the built-in CA directory as well, leaving the blob as the source of trust.
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, client.verify ? 1L : 0L);
  // 2 demands that the certificate match the host in the URL, 0 skips that check. Turning verify
  // off drops both checks, while verifyHost = false gives 1 and 0: the chain and dates are still
  // verified.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, client.verify && client.verifyHost ? 2L : 0L);
  if (client.clientCertificate) {
    const auto& c = *client.clientCertificate;
    SetBlob(curl, CURLOPT_SSLCERT_BLOB, c.certificatePem.data(), c.certificatePem.size());
    curl_easy_setopt(curl, CURLOPT_SSLCERTTYPE, "PEM");
    SetBlob(curl, CURLOPT_SSLKEY_BLOB, c.privateKeyPem.data(), c.privateKeyPem.size());
    curl_easy_setopt(curl, CURLOPT_SSLKEYTYPE, "PEM");
  }
  if (client.pkcs12) {
    SetBlob(curl, CURLOPT_SSLCERT_BLOB, client.pkcs12->data(), client.pkcs12->size());
    // A PKCS#12 file holds the certificate and its key together, so no separate key blob is set;
    // the password opens both.
    curl_easy_setopt(curl, CURLOPT_SSLCERTTYPE, "P12");
    curl_easy_setopt(curl, CURLOPT_KEYPASSWD, client.pkcs12Password);
  }
  // Stopping at the first failure keeps its code from being overwritten, so CURLE_OK after three
  // rounds means that all three succeeded. The body is that of the last round.
  for (int i = 0; i < times; ++i) {
    answer.body.clear();
    answer.code = curl_easy_perform(curl);
    if (answer.code != CURLE_OK) break;
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &answer.connectsMade);
  curl_easy_cleanup(curl);
  return answer;
}

TEST(TestServerTls, HttpsAnswersAClientThatTrustsTheTestCa) {
  TestServer server({.tls = true});
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(server.BaseUrl().rfind("https://127.0.0.1:", 0), 0u);
  server.SetHandler([](const HttpRequest& r) { return HttpResponse::Text(200, "secure " + r.path); });
  const TlsAnswer answer = Fetch(server.BaseUrl() + "/s", {});
  ASSERT_EQ(answer.code, CURLE_OK) << curl_easy_strerror(answer.code);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "secure /s");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].tls);
  EXPECT_EQ(requests[0].clientCertificateSubject, "");
}

TEST(TestServerTls, TheNameLocalhostIsCoveredToo) {
  TestServer server({.tls = true});
  const TlsAnswer answer =
      Fetch("https://localhost:" + std::to_string(server.Port()) + "/", {});
  // Resolving localhost may try ::1 first, where nothing listens; 127.0.0.1 then answers.
  ASSERT_EQ(answer.code, CURLE_OK) << curl_easy_strerror(answer.code);
  // No handler is set, hence the 404. It still proves that an HTTP answer came back over a
  // connection whose certificate matched "localhost".
  EXPECT_EQ(answer.status, 404);
}

// With no limit both ends settle on their highest common version, so the first case needs a
// libcurl and OpenSSL that speak TLS 1.3. A plain HTTP server reports an empty version.
TEST(TestServerTls, ProtocolVersionCanBeHeldAtTls12) {
  const std::pair<bool, const char*> cases[] = {{false, "TLSv1.3"}, {true, "TLSv1.2"}};
  for (const auto& [tls12Only, version] : cases) {
    TestServer server({.tls = true, .tls12Only = tls12Only});
    ASSERT_EQ(Fetch(server.BaseUrl() + "/", {}).code, CURLE_OK);
    EXPECT_EQ(server.Requests().at(0).tlsVersion, version);
  }
  TestServer plain;
  ASSERT_EQ(Fetch(plain.BaseUrl() + "/", {}).code, CURLE_OK);
  EXPECT_EQ(plain.Requests().at(0).tlsVersion, "");
}

// The server's own counts show the reuse: three requests, one connection, and each request
// carrying connection number 1.
TEST(TestServerTls, KeepAliveReusesTheTlsConnection) {
  TestServer server({.tls = true});
  const TlsAnswer answer = Fetch(server.BaseUrl() + "/k", {}, 3);
  ASSERT_EQ(answer.code, CURLE_OK) << curl_easy_strerror(answer.code);
  EXPECT_EQ(server.RequestCount(), 3u);
  EXPECT_EQ(server.ConnectionCount(), 1);
  for (const auto& r : server.Requests()) EXPECT_EQ(r.connection, 1);
}

struct ServerTrustCase {
  const char* name;
  ServerCertificate certificate;
  TlsClient client;
  bool succeeds;
};

// Each flawed certificate is tried with the checks on and with a check relaxed, to show which one
// rejects it. Expiry belongs to chain verification, so turning off only the host check does not
// help there, while it is enough for the wrong host.
TEST(TestServerTls, ServerCertificateIsTrustedOnlyThroughTheTestCa) {
  const ServerTrustCase cases[] = {
      {"issued, trusted", ServerCertificate::IssuedByTestCa, {}, true},
      {"issued, CA not given", ServerCertificate::IssuedByTestCa, {.trustTestCa = false}, false},
      {"self-signed, verified", ServerCertificate::SelfSigned, {}, false},
      {"self-signed, verification off", ServerCertificate::SelfSigned, {.verify = false}, true},
      {"wrong host, verified", ServerCertificate::WrongHost, {}, false},
      {"wrong host, host check off", ServerCertificate::WrongHost, {.verifyHost = false}, true},
      {"expired, verified", ServerCertificate::Expired, {}, false},
      {"expired, host check off", ServerCertificate::Expired, {.verifyHost = false}, false},
      {"expired, verification off", ServerCertificate::Expired, {.verify = false}, true},
  };
  for (const ServerTrustCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server({.tls = true, .certificate = c.certificate});
    const TlsAnswer answer = Fetch(server.BaseUrl() + "/", c.client);
    EXPECT_EQ(answer.code == CURLE_OK, c.succeeds) << curl_easy_strerror(answer.code);
    // A refused handshake never gets as far as HTTP, so the server must have recorded nothing. A
    // 404 still counts as success, since libcurl reports CURLE_OK for it.
    EXPECT_EQ(server.RequestCount(), c.succeeds ? 1u : 0u);
  }
}

// A null presented means the client offers no certificate. The subject is what the server should
// record, empty where it receives none.
struct ClientCertificateCase {
  const char* name;
  ClientCertificateDemand demand;
  const CertificateAndKey* presented;
  bool succeeds;
  std::string subject;
};

// Both versions are run because a refusal shows up at different moments. In TLS 1.3 the client can
// finish its handshake before the server has judged its certificate, so the error may arrive only
// while reading the answer; in TLS 1.2 it falls within the handshake. The test therefore compares
// only success or failure, not a particular code.
TEST(TestServerTls, ClientCertificateDemandIsEnforced) {
  const TestPki& pki = TestPki::Get();
  const ClientCertificateCase cases[] = {
      {"required, trusted one", ClientCertificateDemand::Required, &pki.Client(), true, pki.Client().subject},
      {"required, none", ClientCertificateDemand::Required, nullptr, false, ""},
      {"required, untrusted one", ClientCertificateDemand::Required, &pki.UntrustedClient(), false, ""},
      {"optional, trusted one", ClientCertificateDemand::Optional, &pki.Client(), true, pki.Client().subject},
      {"optional, none", ClientCertificateDemand::Optional, nullptr, true, ""},
      {"not demanded, one offered", ClientCertificateDemand::None, &pki.Client(), true, ""},
  };
  for (const ClientCertificateCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool tls12Only : {false, true}) {
      SCOPED_TRACE(tls12Only ? "TLS 1.2" : "TLS 1.3");
      TestServer server({.tls = true, .clientCertificate = c.demand, .tls12Only = tls12Only});
      TlsClient client;
      client.clientCertificate = c.presented;
      const TlsAnswer answer = Fetch(server.BaseUrl() + "/", client);
      EXPECT_EQ(answer.code == CURLE_OK, c.succeeds) << curl_easy_strerror(answer.code);
      if (c.succeeds) {
        ASSERT_EQ(server.RequestCount(), 1u);
        EXPECT_EQ(server.Requests()[0].clientCertificateSubject, c.subject);
      } else {
        EXPECT_EQ(server.RequestCount(), 0u);
      }
    }
  }
}

TEST(TestServerTls, Pkcs12BlobCarriesTheClientCertificate) {
  const TestPki& pki = TestPki::Get();
  const std::vector<uint8_t> blob = pki.ClientPkcs12("p12-pass");
  TestServer server({.tls = true, .clientCertificate = ClientCertificateDemand::Required});
  TlsClient client;
  client.pkcs12 = &blob;
  client.pkcs12Password = "p12-pass";
  const TlsAnswer answer = Fetch(server.BaseUrl() + "/", client);
  ASSERT_EQ(answer.code, CURLE_OK) << curl_easy_strerror(answer.code);
  EXPECT_EQ(server.Requests().at(0).clientCertificateSubject, pki.Client().subject);

  // The wrong password opens nothing.
  const unsigned char* p = blob.data();
  // d2i_PKCS12 advances the pointer it is given, so it works on p and not on the blob itself.
  PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(blob.size()));
  ASSERT_NE(p12, nullptr);
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* chain = nullptr;
  EXPECT_EQ(PKCS12_parse(p12, "wrong", &key, &cert, &chain), 0);
  ASSERT_EQ(PKCS12_parse(p12, "p12-pass", &key, &cert, &chain), 1);
  EXPECT_EQ(X509_check_private_key(cert, key), 1);
  EXPECT_EQ(sk_X509_num(chain), 1);  // the client CA travels with it
  // PKCS12_parse hands ownership of all three results to the caller; sk_X509_pop_free releases the
  // certificates in the stack along with the stack.
  EVP_PKEY_free(key);
  X509_free(cert);
  sk_X509_pop_free(chain, X509_free);
  PKCS12_free(p12);
}

// Returns null if the text holds no readable certificate. The caller owns the result and must free
// it with X509_free.
X509* ParsePem(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return cert;
}

TEST(TestServerTls, PkiMaterialDescribesItself) {
  const TestPki& pki = TestPki::Get();
  EXPECT_EQ(&pki, &TestPki::Get());
  EXPECT_EQ(pki.Client().issuer, pki.ClientCa().subject);
  EXPECT_EQ(pki.Server().issuer, pki.Ca().subject);
  EXPECT_EQ(pki.SelfSignedServer().issuer, pki.SelfSignedServer().subject);
  EXPECT_EQ(pki.WrongHostServer().issuer, pki.Ca().subject);
  EXPECT_EQ(pki.ExpiredServer().issuer, pki.Ca().subject);
  EXPECT_NE(pki.UntrustedClient().issuer, pki.ClientCa().subject);
  EXPECT_NE(pki.Client().subject.find("CN=kxtest client"), std::string::npos);

  // The client serial's top bit is set, so its DER content carries a 0x00 sign byte.
  ASSERT_EQ(pki.Client().serial.size(), 17u);
  EXPECT_EQ(pki.Client().serial[0], 0x00);
  EXPECT_EQ(pki.Client().serial[1], 0x9C);
  // The server serial starts with 0x42, below 0x80, so its 16 bytes need no sign byte.
  ASSERT_EQ(pki.Server().serial.size(), 16u);

  X509* cert = ParsePem(pki.Client().certificatePem);
  ASSERT_NE(cert, nullptr);
  // With a null output i2d_X509 only reports the encoded size, so this compares lengths, not
  // bytes.
  int derSize = i2d_X509(cert, nullptr);
  EXPECT_EQ(static_cast<size_t>(derSize), pki.Client().certificateDer.size());
  X509_free(cert);

  // The server certificate names both loopback spellings.
  X509* server = ParsePem(pki.Server().certificatePem);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(X509_check_host(server, "localhost", 0, 0, nullptr), 1);
  EXPECT_EQ(X509_check_ip_asc(server, "127.0.0.1", 0), 1);
  // X509_check_host returns 0 for no match and a negative value on error, so anything but 1 passes
  // here.
  EXPECT_NE(X509_check_host(server, "example.com", 0, 0, nullptr), 1);
  X509_free(server);
}

}  // namespace
}  // namespace kxtest
