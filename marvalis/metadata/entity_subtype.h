// CEntitySubtype (coclass EntitySubtype): the read-only view of one subtype of an entity kind for
// clients: its id, name and attribute values (asked of the customization subtype) and the field
// objects that apply to it. A field applies when its property says it is cross-subtype, or when
// the subtype's typed fields list its column; the list is made once, on first use, in the order
// of the entity kind's factory field list.
//
// Lifetime: the view holds its customization subtype counted, so a view a client keeps stays
// valid after the customization let its sections go; the customization subtype breaks the cycle
// by letting go of its view when its section drops it. ReleaseSubtype lets go of the subtype from
// this side; the forwarding members then answer E_FAIL.
//
// Threads: the object's lock guards its own data only; the subtype, the factory and the system
// fields are asked outside it. Two threads loading at once both build a list; the first one kept
// is the one every caller gets.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "connection/kx_base.h"
#include "customization_types.h"
#include "framework_seams.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/com/error_info.h"
#include "kx/dispatch/dispatch_impl.h"
#include "metadata_entity_subtypes.h"

class CEntitySubtype : public IDispatchImpl<IEntitySubtype>,
                       public KxSupportErrorInfoOf<CEntitySubtype>,
                       public CComObjectRootEx<CComMultiThreadModel>,
                       public CComCoClass<CEntitySubtype>,
                       public _IEntitySubtypeBinding,
                       public CKxBase {
  KX_COCLASS(CEntitySubtype, EntitySubtype)

  // Binds the view: copies the link, keeps the entity kind's type name and the subtype (its
  // ICustomizationSubtype, counted). E_POINTER for a missing subtype; the subtype's answer when it
  // is no customization subtype.
  [[nodiscard]] HRESULT Init(const CRemApiLinkXPtr& link, const CBstr& entityName, IUnknown* subtype);

  // IEntitySubtype. Without a customization subtype the four forwarding members answer E_FAIL.
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_Fields(IList** fields) override;
  // 5100 "The specified field does not exist." for a name (matched with letter case) that is not
  // one of the subtype's fields.
  HRESULT GetField(BSTR fieldName, IDispatch** field) override;
  HRESULT IsFieldRelevantToSubtype(BSTR fieldName, VARIANT_BOOL* relevant) override;
  HRESULT GetAttributeValue(BSTR attributeId, BSTR* value) override;
  HRESULT GetAttributeValueByName(BSTR attributeName, BSTR* value) override;

  // _IEntitySubtypeBinding.
  HRESULT ReleaseSubtype() override;

 private:
  typedef std::map<std::u16string, CComPtr<IDispatch>> FieldMap;

  CComPtr<ICustomizationSubtype> Subtype();
  // The subtype, or E_FAIL with error information when there is none.
  HRESULT RequireSubtype(CComPtr<ICustomizationSubtype>& subtype);
  // Makes the field list and map on first use; a failed load keeps nothing, so the next call
  // loads again.
  HRESULT EnsureLoaded();
  HRESULT Load(CComPtr<IList>& fields, FieldMap& byName);
  // The subtype's columns: the ColumnName of each typed field's customization field.
  HRESULT SubtypeColumns(ICustomizationSubtype* subtype, std::map<std::u16string, bool>& columns);

  std::mutex lock_;
  CBstr entityName_;
  CComPtr<ICustomizationSubtype> subtype_;
  CComPtr<IList> fields_;
  FieldMap byName_;
};

namespace Global {

// A new entity-subtype view of the customization subtype for the entity kind, bound to the link;
// one reference for the caller. What the customization subtypes install as their view maker.
[[nodiscard]] HRESULT MakeEntitySubtype(const CRemApiLinkXPtr& link, const CBstr& entityName,
                                        ICustomizationSubtype* subtype, IDispatch** view);

}  // namespace Global
