// CCustomizationReqType (coclass CustomizationReqType): one requirement type of the types section:
// its name (unique among requirement types without regard to case), display properties (icon,
// editing control, prefix, rich-text template), whether requirements of the type may be covered
// directly by tests, its risk-analysis type and its typed fields (the requirement fields of the
// type, with those removed since the last load kept aside so that adding one back brings back the
// same object). Made by the types section's load and by its AddCustomizationType (a copy); a new
// type has a negative id and is updated from the start.
//
// Threads: members take the object's lock for the type's own data only; the server, the
// customization root, its fields and its types are asked outside it.
#pragma once

#include <mutex>
#include <vector>

#include "customization/customization_base.h"
#include "customization/section_text.h"
#include "customization/typed_field_set.h"
#include "customization_types.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CCustomizationReqType : public IDispatchImpl<ICustomizationReqType3>,
                              public KxSupportErrorInfoOf<CCustomizationReqType>,
                              public CComObjectRootEx<CComMultiThreadModel>,
                              public CComCoClass<CCustomizationReqType>,
                              public ICustomizationTypeInternal,
                              public ICustomizationSubtypeInternal,
                              public _ICustomizationType,
                              public CCustomizationBase {
  KX_COCLASS(CCustomizationReqType, CustomizationReqType)

  static constexpr const WCHAR* kStatusField = u"RQ_REQ_STATUS";
  static constexpr const WCHAR* kTypeField = u"RQ_REQ_TYPE";

  // A new type bound to the link and the project key, one reference for the caller.
  [[nodiscard]] static HRESULT Create(const CRemApiLinkXPtr& link, const CBstr& projectKey,
                                      CComPtr<CCustomizationReqType>& type);

  // Reads a "REQ" row of the types section (TPR_... columns, VALID_PARENT_TYPES,
  // VALID_CHILD_TYPES, IS_TEMPLATE, TypedFields); an empty TPR_ICON_STREAM2 takes the default
  // icon. Not updated afterwards. A failure leaves the type as it was.
  [[nodiscard]] HRESULT LoadRow(const CSectionRecord& row);
  // This new type as a copy of the source: the id, the name (through Name, with its check), the
  // source's properties and typed fields; marked updated.
  [[nodiscard]] HRESULT InitializeCopy(LONG id, const CBstr& name, CCustomizationReqType& source);

  LONG Id();
  CBstr NameText();
  // The type's record of the section's changes text, empty when nothing changed.
  [[nodiscard]] HRESULT ChangesRecord(CBstr& record);

  // ICustomizationType.
  HRESULT get_ID(LONG* id) override;
  HRESULT get_Name(BSTR* name) override;
  // 5100 "The specified name already exists." when a requirement type has the name (this one
  // included, in any letter case).
  HRESULT put_Name(BSTR name) override;
  HRESULT get_Fields(IList** fields) override;
  HRESULT get_Field(BSTR fieldName, ICustomizationTypedField** field) override;
  HRESULT AddField(BSTR fieldName, ICustomizationTypedField** field) override;
  HRESULT RemoveField(BSTR fieldName) override;
  // ICustomizationReqType: Icon is an IStream on memory holding the icon bitmap.
  HRESULT get_Icon(IUnknown** icon) override;
  HRESULT put_Icon(IUnknown* icon) override;
  HRESULT get_EditingControl(BSTR* control) override;
  HRESULT put_EditingControl(BSTR control) override;
  HRESULT get_Prefix(BSTR* prefix) override;
  HRESULT put_Prefix(BSTR prefix) override;
  HRESULT get_HasDirectCoverage(VARIANT_BOOL* has) override;
  // Turning coverage off on a stored type asks the server ("ValidateHasDirectCoverage") and fails
  // with 7201 while requirements of the type have coverage. On a stored type RQ_REQ_STATUS
  // follows the flag (added or removed); when that fails the flag is put back.
  HRESULT put_HasDirectCoverage(VARIANT_BOOL has) override;
  // ICustomizationReqType2: 0, 1 or 2, else 1002 "Analysis Type value is not legal".
  HRESULT get_RiskAnalysisType(LONG* analysisType) override;
  HRESULT put_RiskAnalysisType(LONG analysisType) override;
  // ICustomizationReqType3.
  HRESULT get_IsTemplate(VARIANT_BOOL* isTemplate) override;
  HRESULT get_RichTextTemplate(BSTR* text) override;
  HRESULT put_RichTextTemplate(BSTR text) override;

  // ICustomizationTypeInternal.
  HRESULT GetChangesText(BSTR* text) override;
  HRESULT InitializeAsCopy(LONG id, BSTR name, ICustomizationType* source) override;
  // ICustomizationSubtypeInternal: a VT_BSTR record text.
  HRESULT LoadFromRecord(VARIANT record) override;
  // _ICustomizationType.
  HRESULT SetIcon(VARIANT icon) override;

 private:
  HRESULT CheckedFields(TypedFieldMap& fields);
  HRESULT GetText(const char* method, const CBstr& value, BSTR* out);
  // Stores a text that differs without regard to case; updated when the type is stored.
  HRESULT PutText(const char* method, CBstr& value, BSTR text);
  // Whether the types section has a requirement type of that name (any letter case).
  HRESULT NameTaken(const CBstr& name, bool& taken);
  // The server's answer to turning coverage off: 7201 while requirements have coverage.
  HRESULT ValidateCoverageOff(LONG id);
  // RQ_REQ_STATUS added (on) or removed (off) for a stored type.
  HRESULT FollowCoverage(bool on);
  HRESULT StoreIconText(const CBstr& text);

  std::mutex lock_;
  LONG id_ = 0;
  CBstr name_;
  CBstr editingControl_;
  CBstr prefix_;
  bool hasDirectCoverage_ = false;
  LONG riskAnalysisType_ = 0;
  CBstr richTextTemplate_;
  CBstr icon_;  // Base64 in CR LF lines of 76
  std::vector<CBstr> validParentTypes_;
  std::vector<CBstr> validChildTypes_;
  bool template_ = false;
  TypedFieldMap fields_;
  TypedFieldMap removedFields_;
  CBstr stamp_{Global::kNoFieldsStamp};
  bool updated_ = false;
};
