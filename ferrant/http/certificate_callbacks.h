// The client certificate the transport presents and the two flags around it, shared by the
// transport object and its HTTP components through TCertCallbacks: one set serves the process,
// a transport object with storages of its own makes a private set.
//
// One re-entrant lock guards every TCertInfoStore and TCertSettings (it may be taken while the
// HTTP component's certificate lock is held, never the other way round); a second one guards the
// making of the process's set. Nothing here raises: failures are logged and leave the store
// empty or the flag unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "http/certificate_context.h"
#include "transport/cert_callbacks.h"

// The chosen certificate: it holds its own reference to the context it was given or found.
class TCertInfoStore {
 public:
  void SetCertContext(PCCERT_CONTEXT context);
  PCCERT_CONTEXT GetCertContext();
  // Looks the keys up in "MY" and keeps what it finds (nothing when either key is empty).
  void SetCertKeys(const std::vector<uint8_t>& serialNumber, const std::vector<uint8_t>& issuer);
  // Both empty when no certificate is stored.
  void GetCertKeys(std::vector<uint8_t>& serialNumber, std::vector<uint8_t>& issuer);

 private:
  TCertContextRef context_;
};

class TCertSettings {
 public:
  void SetIsCertAppliedFlag(bool applied);
  bool GetIsCertAppliedFlag();
  void SetShowCertDialogFlag(bool show);
  bool GetShowCertDialogFlag();

 private:
  bool certApplied_ = false;
  bool showCertDialog_ = false;
};

class TCertCallbacksImpl final : public TCertCallbacks {
 public:
  void SetCertContext(PCCERT_CONTEXT context) override { store_.SetCertContext(context); }
  PCCERT_CONTEXT GetCertContext() override { return store_.GetCertContext(); }
  void SetIsCertApplied(bool applied) override { settings_.SetIsCertAppliedFlag(applied); }
  bool GetIsCertApplied() override { return settings_.GetIsCertAppliedFlag(); }
  void SetShowCertDialog(bool show) override { settings_.SetShowCertDialogFlag(show); }
  bool GetShowCertDialog() override { return settings_.GetShowCertDialogFlag(); }
  void SetCertKeys(const std::vector<uint8_t>& serialNumber, const std::vector<uint8_t>& issuer) override {
    store_.SetCertKeys(serialNumber, issuer);
  }
  void GetCertKeys(std::vector<uint8_t>& serialNumber, std::vector<uint8_t>& issuer) override {
    store_.GetCertKeys(serialNumber, issuer);
  }

 private:
  TCertInfoStore store_;
  TCertSettings settings_;
};

// The process's set, made on first use and alive until the module unloads.
TCertCallbacksImpl& GetProcessCertCallbacks();
// A new private set, owned by its caller.
std::unique_ptr<TCertCallbacksImpl> CreateCertCallbacks();

// When "UseClientCertification" of the settings section is "Y" (any case), the certificate of
// "MY" named by its "CertificateSerialNumber" and "CertificateIssuer" values; true with a new
// reference in `context` (the caller frees it) when one was found.
bool TryLoadClientCertFromReg(std::u16string_view section, PCCERT_CONTEXT& context);
