/*
 * Answers the types section's questions about fields and about the customization root from objects
 * held in memory. Add builds a real field object and appends it to one vector, and the lookups
 * walk that vector on each call, so a change a test makes there shows in the next answer. The root
 * passes on the fields and types objects that a test has set on it. While one of them is not set
 * its getter fails, so they must be in place before a section asks for them.
 */
#include "types_doubles.h"

#include <gtest/gtest.h>

#include "connection/customization_maker.h"
#include "connection/project_data.h"
#include "framework_seams.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"
#include "support/com_text.h"

namespace typestest {

namespace {

const LONG kNotInitialized = 5200;  // KxOLE_E_INITIALIZE
const LONG kGenError = 1002;



// Compares without regard to case and treats a null string as empty, so null and "" are equal.
bool Same(BSTR a, const CBstr& b) { return lstrcmpiW(a ? a : u"", b.GetString() ? b.GetString() : u"") == 0; }

}  // namespace

CComPtr<CCustomizationField> FieldsCom::Add(const std::u16string& table, const std::u16string& column,
                                            bool crossSubtype, bool system) {
  CCustomizationField::State state =
      CCustomizationField::State::Initial(CBstr(column.c_str()), CBstr(table.c_str()), CBstr(column.c_str()), false);
  state.isActive = true;
  state.isCrossSubtype = crossSubtype;
  state.isSystem = system;
  CComPtr<CCustomizationField> field;
  EXPECT_EQ(Global::MakeCustomizationField(CRemApiLinkXPtr(), CBstr(u"types@@double@@fields"), state, lock_, field),
            S_OK);
  // A failed creation is reported by the check above and leaves the vector without an empty entry,
  // which the lookups would dereference.
  if (field) fields.push_back(field);
  return field;
}

HRESULT FieldsCom::get_Field(BSTR table, BSTR column, IDispatch** field) {
  // Counted before the search, so a lookup that finds nothing counts too. get_Fields and
  // get_FieldExists do not touch the counter.
  ++lookups;
  *field = nullptr;
  for (const auto& made : fields) {
    if (Same(table, made->Snapshot().tableName) && Same(column, made->Snapshot().columnName))
      return made->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(field));
  }
  return Global::MakeKxError(kGenError, u"Invalid customization field name", GUID_NULL, GUID_NULL);
}

HRESULT FieldsCom::get_Fields(BSTR table, IList** out) {
  *out = nullptr;
  CComPtr<IList> list;
  HRESULT hr = Global::CreatePlainList(&list);
  if (FAILED(hr)) return hr;
  for (const auto& made : fields) {
    if (!Same(table, made->Snapshot().tableName)) continue;
    CComVariant item;
    hr = made->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&item.pdispVal));
    if (FAILED(hr)) return hr;
    // The type is set only after QueryInterface has succeeded. From then on the variant owns the
    // reference and releases it; on a failure it is still empty and releases nothing.
    item.vt = VT_DISPATCH;
    hr = list->Add(item);
    if (FAILED(hr)) return hr;
  }
  *out = list.Detach();
  return S_OK;
}

HRESULT FieldsCom::get_FieldExists(BSTR table, BSTR column, VARIANT_BOOL* exists) {
  *exists = VARIANT_FALSE;
  for (const auto& made : fields) {
    if (Same(table, made->Snapshot().tableName) && Same(column, made->Snapshot().columnName)) *exists = VARIANT_TRUE;
  }
  return S_OK;
}

HRESULT FieldsCom::GetFieldsDigestPublic(BSTR* digest) { return kxtest::HandText(stamp, digest); }

HRESULT RootCom::get_Fields(ICustomizationFields** out) {
  *out = nullptr;
  if (!fields) {
    return Global::MakeKxError(kNotInitialized, u"Customization fields are not initialized.", GUID_NULL, GUID_NULL);
  }
  return fields->QueryInterface(KxIidOf<ICustomizationFields>(), reinterpret_cast<void**>(out));
}

HRESULT RootCom::get_Types(IDispatch** out) {
  *out = nullptr;
  // Unlike get_Fields, this failure carries no error description.
  if (!types) return E_FAIL;
  return types.CopyTo(out);
}

}  // namespace typestest
