// CBug (coclass Bug): the COM class of a defect, on the entity level of the entity-related items
// (its row in idl/marvalis/defects_rows.idl; the level's members reach the entity part, the data
// object is a CKxBaseBug, made by the factory through the creator the folder's list registers).
// What it writes itself: the string fields of IBug, its similar defects, change sets and change
// flag, the subject id of IBug2 and the members of ILinkable; the alert members are those of its
// data object's alert part (KxAlertableEntity). Each member writes its log record
// under its own name and answers errors with error information.
#pragma once

#include "defects/alerts/alertable_entity.h"
#include "defects/bug_data.h"
#include "defects_rows_classes.h"

class CBug : public KxAlertableEntity<CBug, KxImplements_Bug<CBug>> {
 public:
  // ---- IBug ----
  HRESULT get_Status(BSTR* value) override;
  HRESULT put_Status(BSTR value) override;
  HRESULT get_Project(BSTR* value) override;
  HRESULT put_Project(BSTR value) override;
  HRESULT get_Summary(BSTR* value) override;
  HRESULT put_Summary(BSTR value) override;
  HRESULT get_Priority(BSTR* value) override;
  HRESULT put_Priority(BSTR value) override;
  HRESULT get_DetectedBy(BSTR* value) override;
  HRESULT put_DetectedBy(BSTR value) override;
  HRESULT get_AssignedTo(BSTR* value) override;
  HRESULT put_AssignedTo(BSTR value) override;
  HRESULT FindSimilarBugs(VARIANT ratio, IList** similarBugs) override;
  HRESULT get_HasChange(VARIANT_BOOL* value) override;
  HRESULT get_ChangeLinks(IList** value) override;
  // ---- IBug2 ----
  HRESULT get_SubjectId(LONG* value) override;
  // ---- ILinkable ----
  HRESULT get_BugLinkFactory(IDispatch** value) override;
  HRESULT get_LinkFactory(IDispatch** value) override;
  HRESULT get_HasLinkage(VARIANT_BOOL* value) override;
  HRESULT get_HasOthersLinkage(VARIANT_BOOL* value) override;

 private:
  // Runs body(data object) through the method boundary under the log name; E_UNEXPECTED before the
  // data object is bound.
  template <class F>
  HRESULT Run(const char* log, F&& body);
  HRESULT GetText(const char* log, const WCHAR* field, BSTR* value);
  HRESULT PutText(const char* log, const WCHAR* field, BSTR value);
  HRESULT GetFlag(const char* log, const WCHAR* field, VARIANT_BOOL* value);
};
