/*
 * Tests the mapping between certificate contexts and the integer handles and VARIANT values that
 * stand for them. Certificates from a test authority become contexts through ContextOf, go through
 * the conversions in both directions, and are compared by content with what went in. Bytes
 * supplies the byte-array form of a VARIANT. The fixture builds a fresh authority before each
 * test.
 */
#include <gtest/gtest.h>

#include <memory>

#include "support/ferrant/certificate_test_support.h"
#include "kx/hresult.h"
#include "kx/safearray.h"
#include "kx/variant.h"
#include "transport/client_cert_handles.h"
#include "support/ole_error.h"

namespace {

// Creation can give a null context, so tests check the reference before they read through Get. The
// result must not depend on the argument's buffer, because callers pass temporaries.
TCertContextRef ContextOf(const TestCertificate& certificate) {
  return TCertContextRef(CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, certificate.der.data(),
                                                      static_cast<DWORD>(certificate.der.size())));
}

CComVariant Bytes(const std::vector<uint8_t>& bytes) {
  CComVariant value;
  value.vt = VT_ARRAY | VT_UI1;
  // The variant owns this array from here on, so nothing in the function destroys it. An empty
  // input gives an array of zero elements.
  value.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  void* data = nullptr;
  SafeArrayAccessData(value.parray, &data);
  std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(data));
  // The access lock has to be released before the variant is cleared, since a locked SAFEARRAY
  // cannot be destroyed.
  SafeArrayUnaccessData(value.parray);
  return value;
}

class ClientCertHandles : public testing::Test {
 protected:
  void SetUp() override { ca_ = std::make_unique<TestCertificateAuthority>("Handle CA"); }
  std::unique_ptr<TestCertificateAuthority> ca_;
};

TEST_F(ClientCertHandles, OneCertificateKeepsOneHandleAndTheHandleGivesItBack) {
  const TCertContextRef first = ContextOf(ca_->Issue("first", {0x21}));
  const TCertContextRef second = ContextOf(ca_->Issue("second", {0x22}));
  ASSERT_TRUE(first && second);
  const LONG handle = ClientCertHandleOf(first.Get());
  EXPECT_NE(handle, 0);
  EXPECT_EQ(ClientCertHandleOf(first.Get()), handle);
  // Another context of the same certificate has the same handle.
  const TCertContextRef copy = ContextOf(TestCertificate{.der = std::vector<uint8_t>(
      first.Get()->pbCertEncoded, first.Get()->pbCertEncoded + first.Get()->cbCertEncoded)});
  ASSERT_TRUE(copy);
  // Different pointers with an equal handle show that the certificate, not the context's address,
  // decides the handle.
  EXPECT_NE(copy.Get(), first.Get());
  EXPECT_EQ(ClientCertHandleOf(copy.Get()), handle);
  EXPECT_NE(ClientCertHandleOf(second.Get()), handle);
  // Zero is kept for "no certificate", which is why a real certificate must never get it.
  EXPECT_EQ(ClientCertHandleOf(nullptr), 0);
  const TCertContextRef back = ClientCertFromHandle(handle);
  ASSERT_TRUE(back);
  EXPECT_EQ(back.Get()->cbCertEncoded, first.Get()->cbCertEncoded);
  EXPECT_TRUE(std::equal(back.Get()->pbCertEncoded, back.Get()->pbCertEncoded + back.Get()->cbCertEncoded, first.Get()->pbCertEncoded));
}

TEST_F(ClientCertHandles, VariantsNameHandlesOrBytesAndNothingElse) {
  const TestCertificate issued = ca_->Issue("bytes", {0x31});
  const TCertContextRef context = ContextOf(issued);
  const CComVariant handle = ClientCertToVariant(context.Get());
  EXPECT_EQ(handle.vt, VT_I4);
  EXPECT_NE(handle.lVal, 0);
  EXPECT_TRUE(ClientCertFromVariant(handle));
  EXPECT_EQ(ClientCertToVariant(nullptr).lVal, 0);
  EXPECT_FALSE(ClientCertFromVariant(CComVariant()));
  // An empty variant and handle 0 both mean "no certificate": they give an empty reference and do
  // not throw, unlike the refused values below.
  EXPECT_FALSE(ClientCertFromVariant(ClientCertToVariant(nullptr)));

  const TCertContextRef fromBytes = ClientCertFromVariant(Bytes(issued.der));
  ASSERT_TRUE(fromBytes);
  EXPECT_EQ(fromBytes.Get()->cbCertEncoded, issued.der.size());

  struct Refused {
    const char* name;
    CComVariant value;
  } refused[] = {
      {"unknown handle", CComVariant(LONG{0x7FFF0000})},
      {"negative handle", CComVariant(LONG{-5})},
      {"an address-sized number", [] {
         CComVariant v;
         v.vt = VT_I8;
         // This needs more than 32 bits. Cut down to a 32-bit handle it would become 0x00123400,
         // so it has to be refused and not shortened.
         v.llVal = 0x7f00123400;
         return v;
       }()},
      {"a text", CComVariant(u"handle")},
      {"garbage bytes", Bytes({1, 2, 3, 4})},
      {"no bytes", Bytes({})},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    try {
      ClientCertFromVariant(r.value);
      // A non-fatal failure lets the loop go on to the remaining values.
      ADD_FAILURE() << "accepted";
    } catch (const EOleSysError& error) {
      EXPECT_EQ(error.ErrorCode(), E_INVALIDARG);
    }
  }
}

TEST_F(ClientCertHandles, BytesOfAStoredCertificateGiveTheStoredOneWithItsKey) {
  const TestCertificate issued = ca_->Issue("stored", {0x41});
  // The store file must exist before the lookup, because the bytes passed in hold only the
  // certificate and the key can come only from the store.
  WriteStoreFile("stored.pem", issued.certificatePem + issued.privateKeyPem);
  const TCertContextRef fromBytes = ClientCertFromVariant(Bytes(issued.der));
  ASSERT_TRUE(fromBytes);
  EXPECT_TRUE(KxCertificateContextHasPrivateKey(fromBytes.Get()));
  // A context made straight from the same bytes has no key, which proves that the key above was
  // not carried by the DER data.
  const TCertContextRef plain = ContextOf(issued);
  EXPECT_FALSE(KxCertificateContextHasPrivateKey(plain.Get()));
}

}  // namespace
