#include <gtest/gtest.h>

#include "support/ferrant/certificate_test_support.h"
#include "http/certificate_callbacks.h"
#include "http/certificate_store.h"
#include "kx/hresult.h"
#include "kx/registry.h"

namespace {

void SetRegistryValue(const std::u16string& section, const char16_t* name, DWORD type, const void* data, DWORD size) {
  const std::u16string path = u"Software\\Brindle\\Corvana\\" + section;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(key);
}

void SetBinary(const std::u16string& section, const char16_t* name, const std::vector<uint8_t>& bytes) {
  SetRegistryValue(section, name, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
}

void SetText(const std::u16string& section, const char16_t* name, const std::u16string& text) {
  SetRegistryValue(section, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
}

class CertificateCallbacksTest : public testing::Test {
 protected:
  void SetUp() override {
    client_ = ca_.Issue("Jane Client", {0x9A, 0x01});
    WriteStoreFile("client.pem", client_.certificatePem + client_.privateKeyPem);
  }
  const std::vector<uint8_t> serialKey_ = {0x01, 0x9A, 0x00};
  TestCertificateAuthority ca_{"Callbacks CA"};
  TestCertificate client_;
};

TEST_F(CertificateCallbacksTest, KeysFindTheCertificateAndGiveItsKeysBack) {
  const auto callbacks = CreateCertCallbacks();
  std::vector<uint8_t> serial = {1}, issuer = {1};
  callbacks->GetCertKeys(serial, issuer);
  EXPECT_TRUE(serial.empty() && issuer.empty()) << "an empty store gives two empty keys";

  callbacks->SetCertKeys(serialKey_, ca_.SubjectDer());
  ASSERT_NE(callbacks->GetCertContext(), nullptr);
  EXPECT_EQ(EncodedOf(callbacks->GetCertContext()), client_.der);
  callbacks->GetCertKeys(serial, issuer);
  EXPECT_EQ(serial, serialKey_);
  EXPECT_EQ(issuer, ca_.SubjectDer());

  callbacks->SetCertKeys({0x02}, ca_.SubjectDer());
  EXPECT_EQ(callbacks->GetCertContext(), nullptr) << "keys that match nothing leave the store empty";
  callbacks->SetCertKeys({}, ca_.SubjectDer());
  EXPECT_EQ(callbacks->GetCertContext(), nullptr);
}

TEST_F(CertificateCallbacksTest, TheStoreKeepsItsOwnReference) {
  const auto callbacks = CreateCertCallbacks();
  {
    TCertContextRef given(GetCertificateFromStore(serialKey_, ca_.SubjectDer()));
    ASSERT_TRUE(given);
    callbacks->SetCertContext(given.Get());
  }  // the caller's reference is gone; the store's stays valid
  ASSERT_NE(callbacks->GetCertContext(), nullptr);
  EXPECT_EQ(EncodedOf(callbacks->GetCertContext()), client_.der);
  callbacks->SetCertContext(nullptr);
  EXPECT_EQ(callbacks->GetCertContext(), nullptr);
}

TEST_F(CertificateCallbacksTest, FlagsStartFalseAndAreKeptApart) {
  const auto callbacks = CreateCertCallbacks();
  EXPECT_FALSE(callbacks->GetIsCertApplied());
  EXPECT_FALSE(callbacks->GetShowCertDialog());
  callbacks->SetIsCertApplied(true);
  EXPECT_TRUE(callbacks->GetIsCertApplied());
  EXPECT_FALSE(callbacks->GetShowCertDialog());
  callbacks->SetShowCertDialog(true);
  callbacks->SetIsCertApplied(false);
  EXPECT_FALSE(callbacks->GetIsCertApplied());
  EXPECT_TRUE(callbacks->GetShowCertDialog());
}

TEST_F(CertificateCallbacksTest, PrivateSetsAreIndependentOfTheProcessSet) {
  TCertCallbacksImpl& process = GetProcessCertCallbacks();
  EXPECT_EQ(&process, &GetProcessCertCallbacks());
  const auto mine = CreateCertCallbacks();
  const auto other = CreateCertCallbacks();
  EXPECT_NE(mine.get(), other.get());
  const bool processApplied = process.GetIsCertApplied();
  mine->SetIsCertApplied(!processApplied);
  mine->SetCertKeys(serialKey_, ca_.SubjectDer());
  EXPECT_EQ(process.GetIsCertApplied(), processApplied);
  EXPECT_FALSE(other->GetIsCertApplied());
  EXPECT_EQ(other->GetCertContext(), nullptr);
}

TEST_F(CertificateCallbacksTest, SettingsNameTheCertificateToApply) {
  const struct {
    const char* name;
    const char16_t* use;  // null: absent
    bool serial;
    bool issuer;
    std::vector<uint8_t> serialValue;
    bool found;
  } cases[] = {
      {"enabled in lower case", u"y", true, true, {0x01, 0x9A, 0x00}, true},
      {"enabled", u"Y", true, true, {0x01, 0x9A}, true},
      {"disabled", u"N", true, true, {0x01, 0x9A, 0x00}, false},
      {"absent means disabled", nullptr, true, true, {0x01, 0x9A, 0x00}, false},
      {"other text", u"Yes", true, true, {0x01, 0x9A, 0x00}, false},
      {"no issuer", u"Y", true, false, {0x01, 0x9A, 0x00}, false},
      {"no serial", u"Y", false, true, {0x01, 0x9A, 0x00}, false},
      {"no match", u"Y", true, true, {0x02}, false},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case in a fresh section, so values of an earlier case do not linger.
    const std::u16string section = u"WEB\\Case" + std::u16string(1, static_cast<char16_t>(u'A' + round++));
    if (c.use) SetText(section, u"UseClientCertification", c.use);
    if (c.serial) SetBinary(section, u"CertificateSerialNumber", c.serialValue);
    if (c.issuer) SetBinary(section, u"CertificateIssuer", ca_.SubjectDer());
    PCCERT_CONTEXT context = reinterpret_cast<PCCERT_CONTEXT>(0x1);
    EXPECT_EQ(TryLoadClientCertFromReg(section, context), c.found);
    TCertContextRef held(context);
    EXPECT_EQ(static_cast<bool>(held), c.found);
    if (held) {
      EXPECT_EQ(EncodedOf(held.Get()), client_.der);
    }
  }
}

}  // namespace
