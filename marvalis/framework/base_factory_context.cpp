// CBaseFactory: the owner and version context that the list requests of owned and dependent
// factories carry after TABLE_NAME, and the items a deletion request adds after IDS.
#include <memory>

#include "framework/base_factory.h"
#include "metadata/object_type_manager.h"
#include "runtime/ids/baselined_id.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/ids/versioned_id.h"
#include "runtime/records/cfrec.h"

void CBaseFactory::AddContextParams(const CBstr&, CFRec&) {}

void CBaseFactory::AddDeleteParams(CFRec&) {}

LONG CBaseFactory::OwnerNumericId() const { return CExtensibleID::ParseNumericId(ownerKey_.id); }

void CBaseFactory::AddOwnedContext(CFRec& request) const {
  const std::unique_ptr<CExtensibleID> owner = CExtensibleID::Parse(ownerKey_.id);
  if (const auto* baselined = dynamic_cast<const CBaselinedID*>(owner.get())) {
    request.AddLong(u"BASELINE_ID", baselined->GetBaseline());
  } else if (const auto* versioned = dynamic_cast<const CVersionedID*>(owner.get())) {
    request.AddLong(u"VERSION_NUMBER", versioned->GetVersion());
  }
  const LONG ownerId = OwnerNumericId();
  if (ownerId != -1) request.AddLong(u"OWNER_ID", ownerId);
}

void CBaseFactory::AddDependentContext(CFRec& request) const {
  if (OwnerNumericId() != -1) {
    const CBstr ownerTable = Global::GetObjectTypeManager().GetTableName(ownerKey_.code);
    request.AddItem(u"OWNER_TYPE", ownerTable.GetString() ? ownerTable.GetString() : u"");
  }
  AddOwnedContext(request);
}
