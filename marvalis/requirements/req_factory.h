// CReqFactory (coclass ReqFactory): the project's requirement factory, on the Ex level (its row in
// idl/marvalis/requirements_rows.idl, its table and type code from its row of the factory classes;
// children lists grouped by RQ_FATHER_ID). Built here: the requirement types it lists and finds
// (req_factory_types.cpp) and which fields a type uses and requires (ISupportEntityTypes,
// req_factory_fields.cpp). Its other members answer as the row does until the requirement layers
// come; Item stays "not available" until the requirement entity.
//
// Locks: the customization is taken with only a copy of the factory's link and project read under
// the factory's lock; the types list is built once under the factory's lock; the per-type caches
// have a mutex of their own (req_type_caches.h), never held while the customization is asked.
#pragma once

#include <string>

#include "customization_root.h"
#include "customization_types.h"
#include "framework/extensible_entity_base.h"
#include "instances/factory_facts.h"
#include "kx/com/comptr.h"
#include "requirements/req_type_caches.h"
#include "requirements_rows_classes.h"

class CReqFactory : public KxImplements_ReqFactory<CReqFactory> {
 public:
  // ---- IReqFactory3 ----
  // The types list (built on first use and kept), counted; E_FAIL when it cannot be built.
  HRESULT GetRequirementTypes(IList** types) override;
  HRESULT GetRequirementType(BSTR TypeId, IDispatch** type) override;
  HRESULT ReqTypeIdToName(LONG TypeId, BSTR* name) override;

  // ---- the factory services the requirement factory answers (req_factory_items.cpp) ----
  // Item(id): the cached requirement or a new one over its data object; Item(Null): a new one.
  HRESULT get_Item(const VARIANT& id, IDispatch** item) override;
  // A new CReq over a new extensible CKxBaseReq of the REQ type.
  HRESULT CreateItemData(RefPtr<CKxBaseField>& entity) override;

  // ---- ISupportEntityTypes ----
  // Fresh field objects of the factory's fields that the named type lists, each carrying the
  // type's required flag, cached per name; the factory's own field objects stay untouched. E_FAIL
  // for a name no type has.
  HRESULT GetTypedFields(BSTR TypeId, IList** fields) override;
  // Whether the type's fields, or the inactive system fields of the table, hold the field; 5100
  // "The specified subtype does not exist." for a name no type has. E_NOTIMPL for a null out.
  HRESULT IsFieldRelevantToType(BSTR Field, BSTR TypeId, VARIANT_BOOL* relevant) override;
  // The typed field's required flag; S_OK and false when the type or the field is not found.
  // E_FAIL for a null out.
  HRESULT IsFieldRequiredInType(BSTR Field, BSTR TypeId, VARIANT_BOOL* required) override;

  // ---- the factory's customization operations ----
  // The project's customization (made and loaded with the project when it has none) bound to the
  // factory's link; E_FAIL when the factory is not bound to a project.
  virtual HRESULT GetCustomization(ICustomization3** customization);
  // The first requirement type whose name is exactly `name`; 5100 "The specified subtype does not
  // exist." when none is.
  virtual HRESULT GetTypeByName(const CBstr& name, ICustomizationReqType** type);
  // The typed fields of the named type.
  virtual HRESULT GetTypeFields(const CBstr& name, IList** fields);
  // One typed field of the named type.
  virtual HRESULT GetTypeField(const CBstr& typeName, const CBstr& field, ICustomizationTypedField** typed);

  // The part of RefillTransientKxFields that belongs to the types: the next GetTypedFields or
  // IsFieldRelevantToType of any type builds its entry again. The types list stays.
  void ClearTypeCaches() { typeCaches_.Clear(); }

 private:
  // The requirement types of the customization (ICustomizationTypes' list of entity 0).
  HRESULT RequirementTypesOf(ICustomization3* customization, IList** types);
  // Builds the types list once; S_OK when it exists afterwards.
  HRESULT EnsureTypesList();
  // Builds the type's field list and name set aside and stores them (the first stored wins).
  HRESULT BuildTypedFields(const CBstr& typeName, CComPtr<IList>& stored);

  CComPtr<IList> typesList_;  // guarded by the factory's lock
  CRequirementTypeCaches typeCaches_;
};

namespace Global {
// The hook of the factory's RefillTransientKxFields: empties the per-type caches.
void ClearRequirementTypeCaches(CReqFactory& factory);
}  // namespace Global
