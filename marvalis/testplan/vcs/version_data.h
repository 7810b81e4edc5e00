// CVersionData (coclass VersionData, hidden): the version-control columns of a versioned entity
// that is not a test, read from the entity's current fields at each call; nothing is sent. Each
// column is the entity's prefix, "_" and a base name (VC_VERSION_NUMBER, VC_STATUS, ...). Made per
// request of the entity's VersionData and inside the version control's undo.
//
// Locks: the bound values are written by Init before the object is handed out and never again.
#pragma once

#include "connection/server_link.h"
#include "kx/comutil.h"
#include "runtime/com/ref_ptr.h"
#include "runtime/strings/cbstr.h"
// The generated class skeletons need the test's data classes declared first.
#include "framework/extensible_entity_base.h"
#include "testplan/plan_test.h"
#include "testplan_rows_classes.h"

class CKxBaseField;

class CVersionData : public KxImplements_VersionData<CVersionData> {
 public:
  virtual HRESULT Init(const CRemApiLinkXPtr& link, const RefPtr<CKxBaseField>& entity, const CBstr& prefix);
  // The VC_STATUS column as text.
  virtual HRESULT GetStatus(CBstr& status);
  // A prefixed column as a VARIANT, as a 32-bit number, as text (empty when blank).
  virtual HRESULT GetField(const WCHAR* baseName, VARIANT* value);
  virtual HRESULT GetLongField(const WCHAR* baseName, LONG* value);
  virtual HRESULT GetStringField(const WCHAR* baseName, CBstr& value);

  // ---- IVersionData (E_POINTER for a null out, but IsCurrent) ----
  HRESULT get_VersionNumber(LONG* pVal) override;
  // The date column's text up to its first blank, a blank and the time column, as a date; an
  // empty VARIANT when both are blank or the text is no date.
  HRESULT get_CheckInDate(VARIANT* pVal) override;
  HRESULT get_CheckOutDate(VARIANT* pVal) override;
  HRESULT get_CheckInComment(BSTR* pVal) override;
  HRESULT get_CheckOutComment(BSTR* pVal) override;
  HRESULT get_CheckedInBy(BSTR* pVal) override;
  HRESULT get_CheckedOutBy(BSTR* pVal) override;
  // True when VC_STATUS is exactly "Checked_Out".
  HRESULT get_IsCheckedOut(VARIANT_BOOL* pVal) override;
  // True unless the entity's id is a versioned id (a view of an older version).
  HRESULT get_IsCurrent(VARIANT_BOOL* pVal) override;

 private:
  CBstr ColumnOf(const WCHAR* baseName) const;
  HRESULT GetDate(const WCHAR* dateName, const WCHAR* timeName, VARIANT* value);
  HRESULT GetText(const WCHAR* baseName, BSTR* value);

  CRemApiLinkXPtr link_;
  RefPtr<CKxBaseField> entity_;
  CBstr prefix_;
};

namespace Global {
// The version data maker of framework/entity_service_makers.h: a new CVersionData bound to the
// link, the entity and the prefix, as IDispatch with one reference.
HRESULT MakeVersionData(const CRemApiLinkXPtr& link, const ProjectDataRef& project, const RefPtr<CKxBaseField>& entity,
                        const CBstr& prefix, IDispatch** object);
}  // namespace Global
