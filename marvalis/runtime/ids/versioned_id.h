// CVersionedID: an entity id with the entity's version; its text adds "~VERSION:n".
#pragma once

#include "runtime/ids/extensible_id.h"

class CVersionedID : public CExtensibleID {
 public:
  CVersionedID(const CBstr& domain, const CBstr& project, LONG id, const CBstr& type, LONG version)
      : CExtensibleID(domain, project, id, type), version_(version) {}
  CBstr ToString() const override;
  LONG GetVersion() const { return version_; }

 private:
  LONG version_;
};
