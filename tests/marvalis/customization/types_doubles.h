// Doubles for the types section's tests: customization fields that answer what the section asks
// of them (Field, Fields, FieldExists, GetFieldsDigestPublic) with fields of their own, and a
// customization root that hands out those fields and the types section under test. They stay
// because the tests count the section's field look-ups and change the fields' stamp and rows
// between calls, which a real root's fields section does not show.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "connection/customization_maker.h"
#include "connection/server_link.h"
#include "customization/customization_field.h"
#include "customization_fields.h"
#include "customization_fields_doubles.h"
#include "customization_root.h"
#include "customization_sections.h"
#include "kx/com/comptr.h"
#include "kx/dispatch/dispatch_impl.h"
#include "support/counted.h"
#include "support/customization_fake.h"
#include "support/fake_object.h"
#include "support/marvalis/root_double.h"
#include "support/seam_guard.h"

struct IProjectCustomization;

namespace typestest {

// The customization fields: real field objects (their getters read only their own values) kept
// by the double in column order, handed out through the fields section's interfaces.
class FieldsCom : public kxtest::FakeRoot,
                  public KxNotImplemented<ICustomizationFields3, IDispatchImpl<ICustomizationFields3>> {
 public:
  BEGIN_COM_MAP(FieldsCom)
    COM_INTERFACE_ENTRY(ICustomizationFields3)
    COM_INTERFACE_ENTRY(ICustomizationFields2)
    COM_INTERFACE_ENTRY(ICustomizationFields)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationFields3)
  END_COM_MAP()

  // A table's column: the field each lookup hands out, active, cross-subtype and system as given.
  CComPtr<CCustomizationField> Add(const std::u16string& table, const std::u16string& column,
                                   bool crossSubtype = false, bool system = false);
  // Field: 1002 for a column it does not know, as the fields section answers.
  HRESULT get_Field(BSTR table, BSTR column, IDispatch** field) override;
  HRESULT get_Fields(BSTR table, IList** fields) override;
  HRESULT get_FieldExists(BSTR table, BSTR column, VARIANT_BOOL* exists) override;
  HRESULT GetFieldsDigestPublic(BSTR* digest) override;

  std::vector<CComPtr<CCustomizationField>> fields;  // in column order
  std::u16string stamp = u"f-1";
  std::atomic<int> lookups{0};  // Field calls

 private:
  std::shared_ptr<CComAutoCriticalSection> lock_ = std::make_shared<CComAutoCriticalSection>();
};

class RootCom : public kxtest::FakeRoot, public kxtest::CustomizationFake {
 public:
  BEGIN_COM_MAP(RootCom)
    COM_INTERFACE_ENTRY(ICustomization7)
    COM_INTERFACE_ENTRY(ICustomization3)
    COM_INTERFACE_ENTRY(ICustomization)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomization7)
  END_COM_MAP()
  // The fields double, or 5200 "Customization fields are not initialized." without one.
  HRESULT get_Fields(ICustomizationFields** out) override;
  // The section under test; E_FAIL without one.
  HRESULT get_Types(IDispatch** out) override;

  CComPtr<FieldsCom> fields;
  CComPtr<IDispatch> types;
};

using RootDouble = kxtest::ProjectRootDouble<RootCom>;

}  // namespace typestest
