#include "types_doubles.h"

#include "connection/customization_maker.h"
#include "connection/project_data.h"
#include "framework_seams.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"

namespace typestest {

namespace {

const LONG kNotInitialized = 5200;  // KxOLE_E_INITIALIZE
const LONG kGenError = 1002;

RootDouble* g_nextRoot = nullptr;

HRESULT MakeRoot(IProjectCustomization** root) {
  *root = g_nextRoot;
  g_nextRoot = nullptr;
  return *root ? S_OK : E_FAIL;
}

HRESULT Text(const std::u16string& text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

VARIANT_BOOL Flag(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

bool Same(BSTR a, const std::u16string& b) { return lstrcmpiW(a ? a : u"", b.c_str()) == 0; }

}  // namespace

HRESULT FieldCom::get_TableName(BSTR* name) { return Text(table, name); }
HRESULT FieldCom::get_ColumnName(BSTR* name) { return Text(column, name); }
HRESULT FieldCom::get_IsSystem(VARIANT_BOOL* flag) {
  *flag = Flag(system);
  return S_OK;
}
HRESULT FieldCom::get_IsActive(VARIANT_BOOL* flag) {
  *flag = Flag(active);
  return S_OK;
}
HRESULT FieldCom::get_IsCrossSubtype(VARIANT_BOOL* flag) {
  *flag = Flag(crossSubtype);
  return S_OK;
}

HRESULT FieldsCom::AnswerFields(void* self, REFIID iid, void** out, DWORD_PTR) {
  if (!IsEqualGUID(iid, IID_ICustomizationFields)) return S_FALSE;
  auto* me = static_cast<FieldsCom*>(self);
  *out = static_cast<IDispatch*>(me);
  me->AddRef();
  return S_OK;
}

CComPtr<FieldCom> FieldsCom::Add(const std::u16string& table, const std::u16string& column, bool crossSubtype,
                                 bool system) {
  CComPtr<FieldCom> field = kxtest::MakeFake<FieldCom>([&](FieldCom& f) {
    f.table = table;
    f.column = column;
    f.crossSubtype = crossSubtype;
    f.system = system;
  });
  fields.push_back(field);
  return field;
}

HRESULT FieldsCom::get_Field(BSTR table, BSTR column, IDispatch** field) {
  ++lookups;
  *field = nullptr;
  for (const auto& made : fields) {
    if (Same(table, made->table) && Same(column, made->column)) return made.QueryInterface(field);
  }
  return Global::MakeKxError(kGenError, u"Invalid customization field name", GUID_NULL, GUID_NULL);
}

HRESULT FieldsCom::get_Fields(BSTR table, IDispatch** out) {
  *out = nullptr;
  CComPtr<IList> list;
  HRESULT hr = Global::CreatePlainList(&list);
  if (FAILED(hr)) return hr;
  for (const auto& made : fields) {
    if (!Same(table, made->table)) continue;
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    item.pdispVal = static_cast<ITestCustomizationField*>(made.p);
    hr = list->Add(item);
    if (FAILED(hr)) return hr;
  }
  return list.QueryInterface(out);
}

HRESULT FieldsCom::get_FieldExists(BSTR table, BSTR column, VARIANT_BOOL* exists) {
  *exists = VARIANT_FALSE;
  for (const auto& made : fields) {
    if (Same(table, made->table) && Same(column, made->column)) *exists = VARIANT_TRUE;
  }
  return S_OK;
}

HRESULT FieldsCom::GetFieldsDigestPublic(BSTR* digest) { return Text(stamp, digest); }

HRESULT RootCom::get_Fields(ICustomizationFields** out) {
  *out = nullptr;
  if (!fields) {
    return Global::MakeKxError(kNotInitialized, u"Customization fields are not initialized.", GUID_NULL, GUID_NULL);
  }
  return fields->QueryInterface(IID_ICustomizationFields, reinterpret_cast<void**>(out));
}

HRESULT RootCom::get_Types(IDispatch** out) {
  *out = nullptr;
  if (!types) return E_FAIL;
  return types.CopyTo(out);
}

HRESULT RootDouble::GetDispatch(IDispatch** customization) { return com.QueryInterface(customization); }

RootInstaller::RootInstaller(RootDouble* root) {
  g_nextRoot = root;
  saved_ = reinterpret_cast<void*>(Global::SetCustomizationMaker(&MakeRoot));
}

RootInstaller::~RootInstaller() {
  Global::SetCustomizationMaker(reinterpret_cast<Global::CustomizationMaker>(saved_));
  g_nextRoot = nullptr;
}

}  // namespace typestest
