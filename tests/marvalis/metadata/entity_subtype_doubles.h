// Doubles for the entity-subtype view: a customization subtype with its typed fields, the
// customization field a typed field stands for (its ColumnName by late binding, as the fields
// section publishes it), and the factory getter the view reads the entity kind's fields through.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "connection/factory_by_type_name.h"
#include "customization_types.h"
#include "customization_types_doubles.h"
#include "framework_seams.h"
#include "idlgen/not_implemented.h"
#include "kx/dispatch/dispatch_impl.h"
#include "support/fake_object.h"
#include "support/seam_guard.h"

namespace subtypetest {

// A customization field that answers its ColumnName, by name only.
class ColumnField : public kxtest::FakeRoot, public KxNotImplemented<IDispatch> {
 public:
  BEGIN_COM_MAP(ColumnField)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override;

  std::u16string column;
};

class TypedField : public kxtest::FakeRoot,
                   public KxNotImplemented<ICustomizationTypedField, IDispatchImpl<ICustomizationTypedField>> {
 public:
  BEGIN_COM_MAP(TypedField)
    COM_INTERFACE_ENTRY(ICustomizationTypedField)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationTypedField)
  END_COM_MAP()
  HRESULT get_Field(IDispatch** field) override;

  CComPtr<IDispatch> field;
};

class Subtype : public kxtest::FakeRoot,
                public KxNotImplemented<ICustomizationSubtype, IDispatchImpl<ICustomizationSubtype>> {
 public:
  BEGIN_COM_MAP(Subtype)
    COM_INTERFACE_ENTRY(ICustomizationSubtype)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationSubtype)
  END_COM_MAP()
  ~Subtype() {
    if (gone) *gone = true;
  }
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_Name(BSTR* name) override;
  // A new plain list of typed fields, one per column; fieldsResult when that fails.
  HRESULT get_Fields(IList** fields) override;
  HRESULT GetAttributeValue(BSTR attributeId, BSTR* value) override;
  HRESULT GetAttributeValueByName(BSTR attributeName, BSTR* value) override;

  std::u16string id = u"MANUAL";
  std::u16string name = u"Manual";
  std::vector<std::u16string> columns;
  HRESULT fieldsResult = S_OK;
  std::atomic<int> fieldsAsked{0};
  std::map<std::u16string, std::u16string> attributesById;
  std::map<std::u16string, std::u16string> attributesByName;
  std::shared_ptr<bool> gone = std::make_shared<bool>(false);
};

// The factories the getter hands out, by type name; a name without one fails with 0x80040AAA.
struct Factories {
  std::map<std::u16string, CComPtr<IDispatch>> byName;
  std::vector<std::u16string> asked;
};
inline const HRESULT kNoSuchFactory = KX_HR(0x80040AAA);

// Installs the getter over `factories` for the object's life, and puts the one before back.
class FactoryGetterScope {
 public:
  explicit FactoryGetterScope(Factories& factories);
  ~FactoryGetterScope();
  FactoryGetterScope(const FactoryGetterScope&) = delete;
  FactoryGetterScope& operator=(const FactoryGetterScope&) = delete;

 private:
  kxtest::SeamGuards seams_;
};

}  // namespace subtypetest
