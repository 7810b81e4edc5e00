// CBaselinedID: an entity id as kept in a baseline; its text adds "~BASELINE:n".
#pragma once

#include "runtime/ids/extensible_id.h"

class CBaselinedID : public CExtensibleID {
 public:
  CBaselinedID(const CBstr& domain, const CBstr& project, LONG id, const CBstr& type, LONG baseline)
      : CExtensibleID(domain, project, id, type), baseline_(baseline) {}
  CBstr ToString() const override;
  LONG GetBaseline() const { return baseline_; }

 private:
  LONG baseline_;
};
