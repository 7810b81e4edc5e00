/*
 * Keeps a counted reference to the chosen client certificate, together with its applied and dialog
 * flags. The certificate arrives either as a context or as a serial number and issuer pair that is
 * looked up in the certificate store. One lock covers this state for all instances, the
 * process-wide set and private ones alike. The registry loader works apart from that state: it
 * hands the context it finds to its caller, who decides where to store it.
 */
#include "http/certificate_callbacks.h"

#include <mutex>

#include "http/certificate_store.h"
#include "support/logger.h"
#include "support/registry_settings.h"
#include "support/module_singletons.h"
#include "support/string_methods.h"

namespace {

// A function-local static is built on first use, so the lock exists even for a caller that runs
// during static initialization. Being recursive, it can be taken again by the thread that already
// holds it.
std::recursive_mutex& SettingsLock() {
  static std::recursive_mutex lock;
  return lock;
}

std::mutex& CreationLock() {
  static std::mutex lock;
  return lock;
}

// Logs the subject under the given prefix, or `failure` when the certificate cannot be named.
void LogSubject(PCCERT_CONTEXT context, std::u16string_view prefix, std::u16string_view failure) {
  const std::u16string subject = CertSubjectText(context);
  if (subject.empty()) {
    LogDebug(failure);
  } else {
    LogDebug(std::u16string(prefix) + subject);
  }
}

}  // namespace

// The store takes a reference of its own, so the caller still owns, and must free, the one it
// passed. Null empties the store.
void TCertInfoStore::SetCertContext(PCCERT_CONTEXT context) {
  std::lock_guard<std::recursive_mutex> guard(SettingsLock());
  context_.Reset();
  if (context == nullptr) return;
  context_ = TCertContextRef::Duplicate(context);
  LogSubject(context_.Get(), u"[TCertInfoStore.SetCertContext] subject of certificate = ",
             u"[TCertInfoStore.SetCertContext] cannot get info about old certificate.");
}

// The pointer is borrowed: no reference is added, so the caller must not free it. It is good only
// while the store keeps this certificate, and a caller that needs it longer has to duplicate it.
PCCERT_CONTEXT TCertInfoStore::GetCertContext() {
  std::lock_guard<std::recursive_mutex> guard(SettingsLock());
  return context_.Get();
}

void TCertInfoStore::SetCertKeys(const std::vector<uint8_t>& serialNumber, const std::vector<uint8_t>& issuer) {
  std::lock_guard<std::recursive_mutex> guard(SettingsLock());
  // The old certificate goes before the lookup, so empty keys or a failed search leave the store
  // empty and not with a certificate that the keys do not name.
  context_.Reset();
  if (serialNumber.empty() || issuer.empty()) return;
  // Adopts the reference that the lookup returned; duplicating it here would leak one.
  context_ = TCertContextRef(GetCertificateFromStore(serialNumber, issuer));
  if (!context_) {
    LogDebug(u"[TCertInfoStore.SetCertContext] cannot get info about applied certificate.");
    return;
  }
  LogSubject(context_.Get(), u"[TCertInfoStore.SetCertContext] subject of certificate = ",
             u"[TCertInfoStore.SetCertContext] cannot get info about applied certificate.");
}

void TCertInfoStore::GetCertKeys(std::vector<uint8_t>& serialNumber, std::vector<uint8_t>& issuer) {
  serialNumber.clear();
  issuer.clear();
  std::lock_guard<std::recursive_mutex> guard(SettingsLock());
  if (!context_) return;
  serialNumber = CertSerialNumberKey(context_.Get());
  issuer = CertIssuerKey(context_.Get());
  // The keys are handed out as a pair or not at all, because SetCertKeys refuses a pair with
  // either half empty.
  if (serialNumber.empty() || issuer.empty()) {
    serialNumber.clear();
    issuer.clear();
    LogDebug(u"[TCertInfoStore.GetCertKeys] cannot get cert keys.");
    return;
  }
  LogSubject(context_.Get(), u"[TCertInfoStore.GetCertKeys] subject of certificate = ",
             u"[TCertInfoStore.GetCertKeys] cannot get cert keys.");
}

void TCertSettings::SetIsCertAppliedFlag(bool applied) {
  std::lock_guard<std::recursive_mutex> guard(SettingsLock());
  if (LogWanted()) LogDebug(std::u16string(u"[TCertSettings.SetIsCertAppliedFlag] ") + TrueFalse(applied));
  certApplied_ = applied;
}

bool TCertSettings::GetIsCertAppliedFlag() {
  std::lock_guard<std::recursive_mutex> guard(SettingsLock());
  if (LogWanted()) LogDebug(std::u16string(u"[TCertSettings.GetIsCertAppliedFlag] ") + TrueFalse(certApplied_));
  return certApplied_;
}

void TCertSettings::SetShowCertDialogFlag(bool show) {
  std::lock_guard<std::recursive_mutex> guard(SettingsLock());
  showCertDialog_ = show;
}

bool TCertSettings::GetShowCertDialogFlag() {
  std::lock_guard<std::recursive_mutex> guard(SettingsLock());
  return showCertDialog_;
}

TCertCallbacksImpl& GetProcessCertCallbacks() {
  std::lock_guard<std::mutex> guard(CreationLock());
  // Freed only at an unload with no transport object (hence no transport thread) left.
  static TCertCallbacksImpl* const callbacks = [] {
    auto* made = new TCertCallbacksImpl();
    // Registered inside the initializer, so the deletion is set up once, together with the one
    // object it belongs to.
    OnModuleUnload([made] { delete made; });
    return made;
  }();
  return *callbacks;
}

// No unload handler is registered here: a private set ends with the pointer returned to the
// caller.
std::unique_ptr<TCertCallbacksImpl> CreateCertCallbacks() {
  std::lock_guard<std::mutex> guard(CreationLock());
  return std::make_unique<TCertCallbacksImpl>();
}

bool TryLoadClientCertFromReg(std::u16string_view section, PCCERT_CONTEXT& context) {
  // Set first, so that each return of false leaves the caller with null and nothing to free.
  context = nullptr;
  LogDebug(u"[CertUtils.TryLoadClientCertFromReg] RegKey = " + std::u16string(section));
  try {
    std::u16string use = ReadKxRegistryString(section, u"UseClientCertification", u"N");
    // Only the single letter opts in: "Yes" is refused like "N", before either key is read.
    if (use != u"Y" && use != u"y") return false;
    std::vector<uint8_t> serialNumber;
    std::vector<uint8_t> issuer;
    if (!ReadKxRegistryBinary(section, u"CertificateSerialNumber", serialNumber) ||
        !ReadKxRegistryBinary(section, u"CertificateIssuer", issuer)) {
      return false;
    }
    context = GetCertificateFromStore(serialNumber, issuer);
    // Keys that are present but match no certificate also give false.
    return context != nullptr;
  } catch (const std::exception& error) {
    // A failure while reading or searching counts as "no certificate configured" and does not
    // reach the caller.
    LogException(u"[CertUtils.TryLoadClientCertFromReg] failed:", error);
    return false;
  }
}
