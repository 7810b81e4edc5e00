// CVersionControl (coclass VersionControl): check-in, check-out, undo and the versions of a
// versioned entity that is not a test (requirements, process models, resources, the stub
// entities). Made per request of the entity's VC, bound to the entity's data object, its link and
// the prefix of its version-control columns; it keeps no version-control state: every call reads
// the entity, sends one request and writes the reply's FIELDS into the project's data cache under
// the versioned key and then the plain key of the entity, from which the entity reads its fields.
//
// Errors: a COM error of the server call becomes a Kx error with its HRESULT and description;
// other failures keep their HRESULT. No member writes a log record.
//
// Locks: the bound values are written by Init before the object is handed out and never again;
// the entity's lock is held only while its id is read.
#pragma once

#include <memory>

#include "connection/server_link.h"
#include "runtime/com/ref_ptr.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/strings/cbstr.h"
// The generated class skeletons need the test's data classes declared first.
#include "framework/extensible_entity_base.h"
#include "testplan/plan_test.h"
#include "testplan_rows_classes.h"

class CKxBaseField;

class CVersionControl : public KxImplements_VersionControl<CVersionControl> {
 public:
  HRESULT Init(const CRemApiLinkXPtr& link, const RefPtr<CKxBaseField>& entity, const CBstr& prefix);

  // ---- IVersionControl ----
  // "CheckIn" {TABLE_NAME, OBJKEY, COMMENTS}, then ProcessReply.
  HRESULT CheckIn(BSTR Comment) override;
  // "CheckOut" {TABLE_NAME, OBJKEY, VERSION (the version of a versioned id, else -1), COMMENTS}.
  HRESULT CheckOut(BSTR Comment) override;
  // Another user's check-out needs the force-undo action: 1002 string 436 and nothing sent
  // without it. "UndoCheckout" {TABLE_NAME, OBJKEY}, then ProcessReply.
  HRESULT UndoCheckout() override;
  // "GetVersions" {TABLE_NAME, OBJKEY, VERSION_NUMBER ""}: a new list of the versions' objects;
  // records without ID or with empty FIELDS are skipped.
  HRESULT get_Versions(IList** pVal) override;
  HRESULT CheckInAndOverrideLastVersion(BSTR Comment) override;
  // The reply text as it came.
  HRESULT get_VersionsRelationsToBaselines(BSTR* pVal) override;

  // The prefixed column name: prefix + "_" + baseName.
  CBstr PrefixedFieldName(const WCHAR* baseName) const;
  // Caches the reply's FIELDS under the versioned key (the reply's ID and the prefixed
  // VC_VERSION_NUMBER of the fields), then under the entity's plain key.
  HRESULT ProcessReply(const CBstr& reply);
  // Whether the session's user holds "ac_force_undo_checkout"; any failure counts as no.
  bool CanForceUndoCheckout();

 private:
  // The entity's id (a copy; null without one) and its plain (unversioned) form.
  std::unique_ptr<CExtensibleID> EntityId() const;
  CBstr TableName() const;
  CBstr ObjectKey() const;
  HRESULT Send(const WCHAR* function, const WCHAR* request, CBstr& reply);
  HRESULT CheckInWith(const WCHAR* function, BSTR Comment);
  HRESULT CacheVersionFields(const CExtensibleID& versioned, const CBstr& fields);
  std::unique_ptr<CExtensibleID> MakeVersionedId(LONG id, LONG version) const;

  CRemApiLinkXPtr link_;
  RefPtr<CKxBaseField> entity_;
  CBstr prefix_;
};

namespace Global {
// The version control maker of framework/entity_service_makers.h: a new CVersionControl bound to
// the link, the entity and the prefix, as IDispatch with one reference.
HRESULT MakeVersionControl(const CRemApiLinkXPtr& link, const ProjectDataRef& project,
                           const RefPtr<CKxBaseField>& entity, const CBstr& prefix, IDispatch** object);
}  // namespace Global
