// The step factories' run binding, the run's new key and the new steps' run id.
#include "instances/step_factory.h"

#include "framework/kx_base_field.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/strings/string_helpers.h"

HRESULT CStepFactoryPart::InitializeForRun(const CRemApiLinkXPtr& link, bool ownerVirtual, const VARIANT& runKey) {
  // The factory's own initialisation takes the lock itself, after leaving its old subscription
  // (which may wait for a notification into this factory): it runs before the lock is taken here.
  const HRESULT hr = factory_.InitializeFactory(steps_.Facts().ownerType, runKey, ownerVirtual, link);
  if (FAILED(hr)) return hr;
  steps_.SetOwnerId(KxOwnerBoundFactoryPart::OwnerIdOf(runKey));
  return S_OK;
}

void CStepFactoryPart::SetRunKey(const CBstr& key) {
  // A plain number is the text of its own value; anything else is read as an entity key.
  const LONG number = NAuxiliary::StringToLong(key.GetString());
  steps_.SetOwnerId(CBstr(static_cast<int>(number)).Compare(key) == 0 ? number : CExtensibleID::ParseNumericId(key));
}

HRESULT CStepFactoryPart::InitNewItem(CKxBaseField* entity, const CRemApiLinkXPtr& link) {
  if (!entity) return E_POINTER;
  const _variant_t runId(RunId());
  return entity->InitNewItem(runId, link);
}
