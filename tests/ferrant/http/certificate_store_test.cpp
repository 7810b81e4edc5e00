#include <gtest/gtest.h>

#include "support/ferrant/certificate_test_support.h"
#include "http/certificate_callbacks.h"
#include "http/certificate_store.h"
#include "support/seam_guard.h"

namespace {

TCertContextRef ContextOf(const TestCertificate& certificate) {
  return TCertContextRef(CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, certificate.der.data(),
                                                      static_cast<DWORD>(certificate.der.size())));
}

class CertificateTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ca_ = new TestCertificateAuthority("Test Client CA"); }
  static void TearDownTestSuite() {
    delete ca_;
    ca_ = nullptr;
  }
  static TestCertificateAuthority* ca_;
};
TestCertificateAuthority* CertificateTest::ca_ = nullptr;

TEST_F(CertificateTest, SerialNumberKeysAreTheDerContentReversed) {
  const struct {
    std::vector<uint8_t> serial;  // big-endian magnitude
    std::vector<uint8_t> key;
  } cases[] = {
      {{0x01, 0x02}, {0x02, 0x01}},
      {{0xA1, 0xB2, 0xC3}, {0xC3, 0xB2, 0xA1, 0x00}},  // the sign byte stays
      {{0x7F}, {0x7F}},
      {{0x80}, {0x80, 0x00}},
      {{0x01, 0x00, 0x00}, {0x00, 0x00, 0x01}},
  };
  for (const auto& c : cases) {
    const TestCertificate issued = ca_->Issue("serial", c.serial);
    const TCertContextRef context = ContextOf(issued);
    ASSERT_TRUE(context);
    EXPECT_EQ(CertSerialNumberKey(context.Get()), c.key);
    EXPECT_EQ(CertIssuerKey(context.Get()), ca_->SubjectDer());
  }
  EXPECT_TRUE(CertSerialNumberKey(nullptr).empty());
  EXPECT_TRUE(CertIssuerKey(nullptr).empty());
}

TEST(CertificateKeys, SerialKeysCompareWithoutMostSignificantZeros) {
  const struct {
    std::vector<uint8_t> a, b;
    bool same;
  } cases[] = {
      {{0xC3, 0xB2, 0xA1, 0x00}, {0xC3, 0xB2, 0xA1}, true},
      {{0x02, 0x01}, {0x02, 0x01, 0x00, 0x00}, true},
      {{0x00, 0x01}, {0x01}, false},  // a least significant zero is part of the number
      {{0x02, 0x01}, {0x01, 0x02}, false},
      {{}, {0x00}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(SameSerialNumberKey(c.a, c.b), c.same);
}

TEST_F(CertificateTest, NamesReadAsX500Text) {
  EXPECT_EQ(CertBlobToStr(ca_->SubjectDer(), X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, CERT_X500_NAME_STR),
            u"CN=Test Client CA, O=Example, C=US");
  const TCertContextRef context = ContextOf(ca_->Issue("Jane Client", {0x10}));
  EXPECT_EQ(CertSubjectText(context.Get()), u"CN=Jane Client, O=Example, C=US");
  EXPECT_EQ(CertBlobToStr({0x30, 0x03, 0x01}, X509_ASN_ENCODING, CERT_X500_NAME_STR), u"");
  EXPECT_EQ(CertBlobToStr({}, X509_ASN_ENCODING, CERT_X500_NAME_STR), u"");
  EXPECT_EQ(CertBlobToStr(ca_->SubjectDer(), X509_ASN_ENCODING, 1), u"") << "only the X.500 form is known";
}

TEST_F(CertificateTest, TheStoreReadsPemAndPkcs12FilesAndSkipsTheRest) {
  const TestCertificate pemWithKey = ca_->Issue("pem with key", {0x01});
  const TestCertificate pemAlone = ca_->Issue("pem alone", {0x02});
  const TestCertificate pfx = ca_->Issue("pfx", {0x03});
  const TestCertificate locked = ca_->Issue("locked pfx", {0x04});
  const TestCertificate mismatched = ca_->Issue("mismatched", {0x05});
  const TestCertificate other = ca_->Issue("other", {0x06});
  WriteStoreFile("a_with_key.pem", pemWithKey.certificatePem + pemWithKey.privateKeyPem);
  WriteStoreFile("b_alone.CRT", pemAlone.certificatePem);
  WriteStoreFile("c_client.p12", TestPkcs12(pfx, ""));
  WriteStoreFile("d_locked.pfx", TestPkcs12(locked, "secret"));
  WriteStoreFile("e_mismatched.pem", mismatched.certificatePem + other.privateKeyPem);
  WriteStoreFile("f_garbage.pem", std::string("not a certificate"));
  WriteStoreFile("g_notes.txt", pemWithKey.certificatePem);

  const TCertStore store(kPersonalCertStore);
  ASSERT_TRUE(store.Exists());
  const struct {
    std::u16string file;
    const TestCertificate* certificate;
    bool hasKey;
  } expected[] = {
      {u"a_with_key.pem", &pemWithKey, true},
      {u"b_alone.CRT", &pemAlone, false},
      {u"c_client.p12", &pfx, true},
      {u"e_mismatched.pem", &mismatched, false},
  };
  ASSERT_EQ(store.Certificates().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const TStoredCertificate& entry = store.Certificates()[i];
    EXPECT_EQ(entry.fileName, expected[i].file);
    EXPECT_EQ(EncodedOf(entry.context.Get()), expected[i].certificate->der);
    EXPECT_EQ(!entry.privateKeyPem.empty(), expected[i].hasKey);
    EXPECT_EQ(KxCertificateContextHasPrivateKey(entry.context.Get()) != FALSE, expected[i].hasKey);
  }
}

TEST_F(CertificateTest, AMissingStoreIsEmpty) {
  const TCertStore store(kPersonalCertStore);
  EXPECT_FALSE(store.Exists());
  EXPECT_TRUE(store.Certificates().empty());
  EXPECT_EQ(GetCertificateFromStore({0x01}, ca_->SubjectDer()), nullptr);
}

TEST_F(CertificateTest, CertificatesAreFoundBySerialNumberAndIssuer) {
  const TestCertificate wanted = ca_->Issue("wanted", {0xA1, 0xB2});
  const TestCertificate sameSerialOtherIssuer = TestCertificateAuthority("Other CA").Issue("decoy", {0xA1, 0xB2});
  WriteStoreFile("1_decoy.pem", sameSerialOtherIssuer.certificatePem + sameSerialOtherIssuer.privateKeyPem);
  WriteStoreFile("2_wanted.pem", wanted.certificatePem + wanted.privateKeyPem);

  const struct {
    const char* name;
    std::vector<uint8_t> serial;
    std::vector<uint8_t> issuer;
    bool found;
  } cases[] = {
      {"keys as stored", {0xB2, 0xA1, 0x00}, ca_->SubjectDer(), true},
      {"without the sign byte", {0xB2, 0xA1}, ca_->SubjectDer(), true},
      {"big-endian serial", {0x00, 0xA1, 0xB2}, ca_->SubjectDer(), false},
      {"another issuer", {0xB2, 0xA1, 0x00}, TestCertificateAuthority("Third CA").SubjectDer(), false},
      {"empty serial", {}, ca_->SubjectDer(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCertContextRef found(GetCertificateFromStore(c.serial, c.issuer));
    EXPECT_EQ(static_cast<bool>(found), c.found);
    if (found) {
      EXPECT_EQ(EncodedOf(found.Get()), wanted.der);
    }
  }
}

TEST_F(CertificateTest, PemBytesOfAStoredClientCertificate) {
  const TestCertificate client = ca_->Issue("client", {0x21});
  const TestCertificate keyless = ca_->Issue("keyless", {0x22});
  WriteStoreFile("client.p12", TestPkcs12(client, ""));
  WriteStoreFile("keyless.pem", keyless.certificatePem);
  std::string certificatePem = "stale", keyPem = "stale";

  TCertContextRef found(GetCertificateFromStore({0x21}, ca_->SubjectDer()));
  ASSERT_TRUE(found);
  ASSERT_TRUE(GetClientCertificatePem(found.Get(), certificatePem, keyPem));
  EXPECT_EQ(certificatePem, client.certificatePem);
  EXPECT_NE(keyPem.find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
  // The key is the certificate's own: the layer accepts the pair.
  TCertContextRef rebuilt(KxCreateClientCertificateContext(
      reinterpret_cast<const BYTE*>(certificatePem.data()), static_cast<DWORD>(certificatePem.size()),
      reinterpret_cast<const BYTE*>(keyPem.data()), static_cast<DWORD>(keyPem.size()), nullptr));
  EXPECT_TRUE(rebuilt);

  TCertContextRef noKey(GetCertificateFromStore({0x22}, ca_->SubjectDer()));
  ASSERT_TRUE(noKey);
  EXPECT_FALSE(GetClientCertificatePem(noKey.Get(), certificatePem, keyPem));
  EXPECT_TRUE(certificatePem.empty() && keyPem.empty());
  const TCertContextRef foreign = ContextOf(ca_->Issue("not in the store", {0x23}));
  EXPECT_FALSE(GetClientCertificatePem(foreign.Get(), certificatePem, keyPem));
  EXPECT_FALSE(GetClientCertificatePem(nullptr, certificatePem, keyPem));
}

TEST_F(CertificateTest, TheSelectionDialogIsACallbackThatCancelsByDefault) {
  const TestCertificate first = ca_->Issue("first", {0x31});
  const TestCertificate second = ca_->Issue("second", {0x32});
  const TestCertificate keyless = ca_->Issue("keyless", {0x33});
  WriteStoreFile("1.pem", first.certificatePem + first.privateKeyPem);
  WriteStoreFile("2.pem", keyless.certificatePem);
  WriteStoreFile("3.pem", second.certificatePem + second.privateKeyPem);
  HWND const owner = reinterpret_cast<HWND>(0x1234);

  PCCERT_CONTEXT picked = reinterpret_cast<PCCERT_CONTEXT>(0x1);
  EXPECT_FALSE(SelectClientCertificate(owner, picked));
  EXPECT_EQ(picked, nullptr);

  const struct {
    const char* name;
    int answer;
    const TestCertificate* expected;
  } cases[] = {{"second offered", 1, &second}, {"first offered", 0, &first}, {"cancel", -1, nullptr},
               {"out of range", 2, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t offered = 0;
    HWND seenOwner = nullptr;
    kxtest::SeamGuard dialog(&SetCertSelectionDialog, [&](HWND window, const std::vector<PCCERT_CONTEXT>& certificates) {
      seenOwner = window;
      offered = certificates.size();
      return c.answer;
    });
    EXPECT_EQ(SelectClientCertificate(owner, picked), c.expected != nullptr);
    EXPECT_EQ(offered, 2u) << "only certificates with a key are offered";
    EXPECT_EQ(seenOwner, owner);
    TCertContextRef held(picked);
    if (c.expected) {
      ASSERT_TRUE(held);
      EXPECT_EQ(EncodedOf(held.Get()), c.expected->der);
    } else {
      EXPECT_FALSE(held);
    }
  }
  kxtest::SeamGuard closing(&SetCertSelectionDialog,
                            [](HWND, const std::vector<PCCERT_CONTEXT>&) -> int { throw std::runtime_error("closed"); });
  EXPECT_FALSE(SelectClientCertificate(owner, picked));
}

}  // namespace
