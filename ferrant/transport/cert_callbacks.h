// TCertCallbacks: where the transport keeps the client certificate it presents and the two flags
// around it (a certificate is applied; the selection dialog may be shown). Declared here for the
// transport object and its threads; the implementations live with the HTTP component.
#pragma once

#include <cstdint>
#include <vector>

#include "kx/net/cert_context.h"

class TCertCallbacks {
 public:
  virtual ~TCertCallbacks() = default;

  // The store keeps its own reference to the context it is given.
  virtual void SetCertContext(PCCERT_CONTEXT context) = 0;
  // The stored context without a new reference; null when none.
  virtual PCCERT_CONTEXT GetCertContext() = 0;
  virtual void SetIsCertApplied(bool applied) = 0;
  virtual bool GetIsCertApplied() = 0;
  virtual void SetShowCertDialog(bool show) = 0;
  virtual bool GetShowCertDialog() = 0;
  // Serial number and encoded issuer name of a certificate of the user's store "MY".
  virtual void SetCertKeys(const std::vector<uint8_t>& serialNumber, const std::vector<uint8_t>& issuer) = 0;
  virtual void GetCertKeys(std::vector<uint8_t>& serialNumber, std::vector<uint8_t>& issuer) = 0;
};
