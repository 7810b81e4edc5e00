// The component's client-certificate hooks: an applied certificate, the selection dialog and its
// limit of three, and the failures that end a request.
#include <gtest/gtest.h>

#include "support/ferrant/certificate_test_support.h"
#include "http/adv_win_http.h"
#include "http/certificate_callbacks.h"
#include "http/certificate_store.h"
#include "support/seam_guard.h"
#include "support/server/test_pki.h"
#include "support/transport_errors.h"

namespace {

using kxtest::TestPki;

class ComponentCertificates : public testing::Test {
 protected:
  void SetUp() override {
    const auto& client = TestPki::Get().Client();
    WriteStoreFile("client.pem", client.certificatePem + client.privateKeyPem);
  }

  // Installs a selection dialog that answers `pick` and counts its calls.
  void InstallDialog(int pick) {
    seams_.Install(&SetCertSelectionDialog, [this, pick](HWND, const std::vector<PCCERT_CONTEXT>& offered) {
      ++dialogCalls_;
      offered_ = offered.size();
      return pick;
    });
  }

  int dialogCalls_ = 0;
  size_t offered_ = 0;
  kxtest::SeamGuards seams_;
};

TEST_F(ComponentCertificates, NoCallbacksMeansNoCertificate) {
  TAdvWinHttp http;
  EXPECT_THROW(http.GetClientCertificate(), EClientCertificateError);
}

TEST_F(ComponentCertificates, AnAppliedCertificateIsReturnedWithoutTheDialog) {
  InstallDialog(0);
  auto callbacks = CreateCertCallbacks();
  const auto& client = TestPki::Get().Client();
  TCertContextRef context(KxCreateClientCertificateContext(
      reinterpret_cast<const BYTE*>(client.certificatePem.data()), static_cast<DWORD>(client.certificatePem.size()),
      reinterpret_cast<const BYTE*>(client.privateKeyPem.data()), static_cast<DWORD>(client.privateKeyPem.size()),
      nullptr));
  ASSERT_TRUE(context);
  callbacks->SetCertContext(context.Get());
  callbacks->SetIsCertApplied(true);
  TAdvWinHttp http;
  http.SetCertCallbacks(callbacks.get());
  PCCERT_CONTEXT returned = http.GetClientCertificate();
  ASSERT_NE(returned, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(returned->pbCertEncoded, returned->pbCertEncoded + returned->cbCertEncoded),
            client.certificateDer);
  EXPECT_EQ(dialogCalls_, 0);
  EXPECT_EQ(http.ShowedCertDlgCount(), 0);
}

TEST_F(ComponentCertificates, DialogOffOrRefusedRaises) {
  const struct {
    const char* name;
    bool allowDialog;
    int pick;
    int dialogCalls;
  } cases[] = {
      {"dialog not allowed", false, 0, 0},
      {"nothing picked", true, -1, 1},
      {"picked out of range", true, 7, 1},
  };
  for (const auto& each : cases) {
    dialogCalls_ = 0;
    InstallDialog(each.pick);
    auto callbacks = CreateCertCallbacks();
    callbacks->SetShowCertDialog(each.allowDialog);
    TAdvWinHttp http;
    http.SetCertCallbacks(callbacks.get());
    EXPECT_THROW(http.GetClientCertificate(), EClientCertificateError) << each.name;
    EXPECT_EQ(dialogCalls_, each.dialogCalls) << each.name;
    EXPECT_FALSE(callbacks->GetIsCertApplied()) << each.name;
  }
}

TEST_F(ComponentCertificates, ThePickedCertificateIsAppliedAndTheFourthRequestRaisesWithoutDialog) {
  InstallDialog(0);
  auto callbacks = CreateCertCallbacks();
  callbacks->SetShowCertDialog(true);
  TAdvWinHttp http;
  http.SetCertCallbacks(callbacks.get());
  for (int round = 1; round <= 3; ++round) {
    PCCERT_CONTEXT picked = http.GetClientCertificate();
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(picked, callbacks->GetCertContext());
    EXPECT_TRUE(callbacks->GetIsCertApplied());
    EXPECT_EQ(http.ShowedCertDlgCount(), round);
    callbacks->SetIsCertApplied(false);  // as a refused certificate makes the next round select anew
  }
  EXPECT_EQ(dialogCalls_, 3);
  EXPECT_EQ(offered_, 1u);
  EXPECT_THROW(http.GetClientCertificate(), EClientCertificateError);
  EXPECT_EQ(dialogCalls_, 3);
}

TEST_F(ComponentCertificates, SetCertAppliedReachesTheCallbacks) {
  auto callbacks = CreateCertCallbacks();
  TAdvWinHttp http;
  http.SetCertApplied(true);  // no callbacks: nothing to do, nothing fails
  http.SetCertCallbacks(callbacks.get());
  http.SetCertApplied(true);
  EXPECT_TRUE(callbacks->GetIsCertApplied());
  http.SetCertApplied(false);
  EXPECT_FALSE(callbacks->GetIsCertApplied());
}

}  // namespace
