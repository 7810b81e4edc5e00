// The client-certificate hooks of the HTTP component.
#include <mutex>

#include "http/adv_http.h"
#include "http/certificate_store.h"
#include "kx/format.h"
#include "support/logger.h"
#include "transport/cert_callbacks.h"
#include "support/transport_errors.h"
#include "support/string_methods.h"

namespace {

constexpr int kMaxCertificateDialogs = 3;

// Serialises certificate processing of all components: the certificate state may be shared by
// every transport object of the process.
std::recursive_mutex& ClientCertificateLock() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace

bool TAdvHttp::IsClientCertError(DWORD code) {
  switch (code) {
    case 12044:  // client certificate needed
    case 12175:  // secure failure
    case 12186:  // no access to the certificate's private key
    case 0x80090325u:
    case 0x80090327u:
    case 0x80090328u:
    case 0x80090333u:
    case 0x80092010u:
      return true;
    default:
      return false;
  }
}

PCCERT_CONTEXT TAdvHttp::GetClientCertificate() {
  LogDebug(u"[TAdvHttp.GetClientCertificate]");
  TCertCallbacks* callbacks = CertCallbacks();
  // Without certificate state there is nothing to present and nobody to ask.
  if (callbacks == nullptr) throw EClientCertificateError();
  const bool applied = callbacks->GetIsCertApplied();
  LogDebug(KxFormat(u"[TAdvHttp.GetClientCertificate] isCertApplied = %s", TrueFalse(applied)));
  if (applied) return callbacks->GetCertContext();

  const bool showDialog = callbacks->GetShowCertDialog();
  LogDebug(KxFormat(u"[TAdvHttp.GetClientCertificate] isShowCertDlg = %s, FShowedCertDlgCount = %d",
                    TrueFalse(showDialog), showedCertDlgCount_));
  if (!showDialog || showedCertDlgCount_ >= kMaxCertificateDialogs) throw EClientCertificateError();
  ++showedCertDlgCount_;
  PCCERT_CONTEXT selected = nullptr;
  if (!SelectClientCertificate(reinterpret_cast<HWND>(static_cast<uintptr_t>(OwnerHWND())), selected) ||
      selected == nullptr) {
    throw EClientCertificateError();
  }
  LogDebug(u"[TAdvHttp.GetClientCertificate] Call certifcate callbacks");
  callbacks->SetCertContext(selected);  // keeps its own reference
  CertFreeCertificateContext(selected);
  callbacks->SetIsCertApplied(true);
  return callbacks->GetCertContext();
}

void TAdvHttp::ProcessClientCertificate() {
  std::lock_guard<std::recursive_mutex> guard(ClientCertificateLock());
  PCCERT_CONTEXT certificate = GetClientCertificate();
  ApplyCertificateToConnection(certificate);
  SetCertificateSecurityFlags();
}

void TAdvHttp::SetCertApplied(bool applied) {
  std::lock_guard<std::recursive_mutex> guard(ClientCertificateLock());
  if (CertCallbacks() != nullptr) CertCallbacks()->SetIsCertApplied(applied);
}
