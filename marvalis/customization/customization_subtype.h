// CCustomizationSubtype (coclass CustomizationSubtype): one subtype of an entity other than
// requirements (a test's "MANUAL", ...): its id and name, its typed fields by column name, its
// attribute values by attribute id and by attribute name, and the one entity-subtype view
// (IEntitySubtype) that GetEntitySubtype hands out. Made by the types section's load.
//
// The view holds the subtype counted, and the subtype keeps the view until the types section
// drops its subtypes (DropEntitySubtype), so a view a client holds outlives the section.
//
// Threads: members take the object's lock for its own data only; the customization fields and the
// view's maker are called outside it.
#pragma once

#include <map>
#include <mutex>

#include "customization/customization_base.h"
#include "customization/typed_field_set.h"
#include "customization_types.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CSectionRecord;

// Makes the entity-subtype view of a customization subtype: bound to the link and the subtype
// (held counted), for the entity kind whose factory gives its fields.
typedef HRESULT (*EntitySubtypeMaker)(const CRemApiLinkXPtr& link, const CBstr& entityName,
                                      ICustomizationSubtype* subtype, IDispatch** view);

class CCustomizationSubtype : public IDispatchImpl<ICustomizationSubtype>,
                              public KxSupportErrorInfoOf<CCustomizationSubtype>,
                              public CComObjectRootEx<CComMultiThreadModel>,
                              public CComCoClass<CCustomizationSubtype>,
                              public ICustomizationSubtypeInternal,
                              public CCustomizationBase {
  KX_COCLASS(CCustomizationSubtype, CustomizationSubtype)

  // A new subtype of the entity bound to the link and the project key, one reference for the
  // caller.
  [[nodiscard]] static HRESULT Create(const CRemApiLinkXPtr& link, const CBstr& projectKey, const CBstr& entityName,
                                      CComPtr<CCustomizationSubtype>& subtype);

  // Reads a subtype row: EST_NAME, EST_ID, SUBTYPEATTRIBUTES (records of attribute id, name and
  // value by position) and TypedFields; then every cross-subtype field of the entity's table gets
  // a typed field unless one of its column exists, and the fields stamp is taken. A failure
  // leaves the subtype as it was. When the fields change later (their stamp differs), the next
  // Fields or GetField brings the cross-subtype members in line with the fields as they are then:
  // the row's own typed fields stay, a column added only as cross-subtype goes when its field is no
  // longer cross-subtype, and a newly cross-subtype field gets a typed field.
  [[nodiscard]] HRESULT LoadRow(const CSectionRecord& row);
  CBstr Id();
  // Lets go of the entity-subtype view (the types section drops this subtype).
  void DropEntitySubtype();

  // ICustomizationSubtype.
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_Fields(IList** fields) override;
  // 5100 "The specified field does not exist." for a column without a typed field.
  HRESULT GetField(BSTR fieldName, ICustomizationTypedField** field) override;
  HRESULT GetEntitySubtype(IDispatch** subtype) override;
  // S_FALSE and an empty text when absent.
  HRESULT GetAttributeValue(BSTR attributeId, BSTR* value) override;
  HRESULT GetAttributeValueByName(BSTR attributeName, BSTR* value) override;

  // ICustomizationSubtypeInternal: a VT_BSTR record text.
  HRESULT LoadFromRecord(VARIANT record) override;

 private:
  // The typed fields after the stamp check and, when the fields changed, the cross-subtype
  // members made again.
  HRESULT CheckedFields(TypedFieldMap& fields);
  // A typed field for every cross-subtype field of the table that has none yet (the one in
  // `earlier` for its column, else a new one); the columns given one are added to `added`.
  HRESULT AddCrossSubtypeFields(const CBstr& id, const TypedFieldMap& earlier, TypedFieldMap& fields,
                                ColumnSet& added);
  HRESULT Attribute(const std::map<CBstr, CBstr, CTextLess>& values, BSTR key, BSTR* value);

  std::mutex lock_;
  CBstr entityName_;
  CBstr id_;
  CBstr name_;
  TypedFieldMap fields_;
  ColumnSet crossSubtypeColumns_;  // columns of fields_ there only because their field is cross-subtype
  std::map<CBstr, CBstr, CTextLess> attributesById_;
  std::map<CBstr, CBstr, CTextLess> attributesByName_;
  CBstr stamp_{Global::kNoFieldsStamp};
  bool updated_ = false;
  CComPtr<IDispatch> entitySubtype_;
};

namespace Global {

// The maker GetEntitySubtype uses; tests install their own. Returns the one before.
EntitySubtypeMaker SetEntitySubtypeMaker(EntitySubtypeMaker maker);

}  // namespace Global
