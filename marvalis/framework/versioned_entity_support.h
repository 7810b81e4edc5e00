// What the COM classes of versioned entities share: the version data and version control objects
// of an entity, its version number and whether it can only be viewed. They depend on whether the
// entity's project is under version control; outside one each answers S_FALSE with a null
// object, 0 or VARIANT_FALSE. `entity` is the entity's data object (counted) and `prefix` the
// prefix of its version-control columns ("RQ", "BPMM", "RSC", a stub kind's own).
#pragma once

#include "kx/windows.h"
#include "runtime/com/ref_ptr.h"
#include "runtime/strings/cbstr.h"

class CKxBaseField;
class CRemApiLinkXPtr;

// Whether the entity's project is under version control (false while it has no project).
bool IsProjectVersionControlled(CKxBaseField& entity);

class CVersionedEntitySupport {
 public:
  // A new version data object bound to the link, the project, the entity and the prefix.
  static HRESULT get_VersionData(const RefPtr<CKxBaseField>& entity, const CBstr& prefix, IDispatch** data,
                                 const CRemApiLinkXPtr& link);
  // A new version control object bound to the link, the project, the entity and the prefix.
  static HRESULT get_VC(const RefPtr<CKxBaseField>& entity, const CBstr& prefix, IDispatch** control,
                        const CRemApiLinkXPtr& link);
  // The version data's VersionNumber.
  static HRESULT get_VersionNumber(const RefPtr<CKxBaseField>& entity, const CBstr& prefix, LONG* number,
                                   const CRemApiLinkXPtr& link);
  // VARIANT_TRUE for every entity of a version-controlled project.
  static HRESULT get_IsViewOnly(VARIANT_BOOL* viewOnly, CKxBaseField& entity);
  // The column prefix of an entity whose kind has none of its own, from the version-control
  // service (IEntityVersionControlService) an extension object supplies through the data object's
  // services part: the service's answer, `prefix` taking a non-empty text on success. E_NOTIMPL
  // without a data object or a service; no error information of its own.
  static HRESULT CheckVersionControl(CKxBaseField* entity, CBstr& prefix);
};
