/*
 * Answers the customization calls a field makes from plain data a test sets, and builds the
 * project in which those calls run. SetUp enters a root double under the project key. AddField and
 * Put then make fields with that key and store them in the root's fields section, where lookups by
 * table and column find them. Sections left null answer with a failure, while table questions and
 * requirement-type calls are kept as text for the test to compare. TearDown empties the field map
 * before the session and the project are let go.
 */
#include "field_doubles.h"

#include "connection/login_info.h"
#include "connection/remapi_context.h"
#include "connection/user_session.h"
#include "kx/comutil.h"
#include "metadata/table_properties.h"
#include "framework/list.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/make_error.h"

namespace field_test {

namespace {

// Folds only the ASCII letters a to z and leaves other characters alone. A null BSTR is an empty
// string by COM convention, so null gives empty text here.
std::u16string Upper(const WCHAR* text) {
  std::u16string upper(text ? text : u"");
  for (char16_t& c : upper) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return upper;
}

// Table "bug" and column "bg_status" give "BUG.BG_STATUS". Add and Find must both build keys here,
// or lookups would depend on letter case.
std::u16string KeyOf(const WCHAR* table, const WCHAR* column) { return Upper(table) + u"." + Upper(column); }

// The variant only borrows the item: no reference is added and none is cleared, so the caller must
// hold its own during the call.
HRESULT AddToList(IList* list, IDispatch* item) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DISPATCH;
  value.pdispVal = item;
  return list->Add(value);
}

}  // namespace

// ---- Fields ----

void FieldsCom::Add(const CComPtr<CCustomizationField>& field) {
  // The state is read before the map's lock is taken, so that lock is not held while calling into
  // the field.
  const CCustomizationField::State state = field->Snapshot();
  std::lock_guard<std::mutex> guard(lock);
  // A second field with the same table and column replaces the first.
  fields[KeyOf(state.tableName, state.columnName)] = field;
}

// Returns a counted pointer, so the field stays alive after the lock is released even if its map
// entry goes.
CComPtr<CCustomizationField> FieldsCom::Find(const WCHAR* table, const WCHAR* column) {
  std::lock_guard<std::mutex> guard(lock);
  auto found = fields.find(KeyOf(table, column));
  return found == fields.end() ? nullptr : found->second;
}

HRESULT FieldsCom::get_Field(BSTR table, BSTR column, IDispatch** out) {
  *out = nullptr;
  CComPtr<CCustomizationField> field = Find(table, column);
  // An unknown field is an error here, while get_FieldExists reports the same case as
  // VARIANT_FALSE with S_OK.
  if (!field) return Global::MakeKxError(1002, u"Invalid customization field name", GUID_NULL, GUID_NULL);
  return field->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(out));
}

HRESULT FieldsCom::get_FieldExists(BSTR table, BSTR column, VARIANT_BOOL* out) {
  *out = Find(table, column) ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT FieldsCom::get_Fields(BSTR table, IList** out) {
  HRESULT hr = Global::CreatePlainList(out);
  if (FAILED(hr)) return hr;
  const std::u16string prefix = Upper(table) + u".";
  // Matches are copied out under the lock, and the calls into the fields and the list run after it
  // is released.
  std::vector<CComPtr<CCustomizationField>> found;
  {
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& [key, field] : fields) {
      // The dot in the prefix keeps tables apart: "BUG." matches "BUG.BG_STATUS" but not a key of
      // a table "BUGS". The map is sorted, so fields come out in column order.
      if (key.compare(0, prefix.size(), prefix) == 0) found.push_back(field);
    }
  }
  for (const CComPtr<CCustomizationField>& field : found) {
    CComPtr<IDispatch> item;
    hr = field->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&item));
    if (SUCCEEDED(hr)) hr = AddToList(*out, item);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// ---- Lists ----

HRESULT ListCom::get_RootNode(ICustomizationListNode** out) {
  // A node is made for each call, so compare nodes by id and not by pointer.
  CComPtr<ListNodeCom> node = kxtest::MakeFake<ListNodeCom>([&](ListNodeCom& n) { n.id = rootId; });
  return node.QueryInterface(out);
}

HRESULT ListCom::Find(VARIANT value, ICustomizationListNode** out) {
  *out = nullptr;
  // Only a VT_I4 id is accepted. An id outside nodeIds gives S_FALSE with a null node, and
  // SUCCEEDED is true for that, so callers must look at the pointer too.
  if (value.vt != VT_I4) return E_INVALIDARG;
  for (LONG id : nodeIds) {
    if (id != value.lVal) continue;
    CComPtr<ListNodeCom> node = kxtest::MakeFake<ListNodeCom>([&](ListNodeCom& n) { n.id = id; });
    return node.QueryInterface(out);
  }
  return S_FALSE;
}

HRESULT ListsCom::get_Count(LONG* out) {
  *out = static_cast<LONG>(lists.size());
  return S_OK;
}

HRESULT ListsCom::get_ListByCount(LONG index, ICustomizationList** out) {
  *out = nullptr;
  // The index counts from 1: with two lists, 1 and 2 are valid, and 0 and 3 are refused.
  if (index < 1 || index > static_cast<LONG>(lists.size())) return E_INVALIDARG;
  return lists[static_cast<size_t>(index - 1)].QueryInterface(out);
}

// ---- Types ----

HRESULT TypesCom::AddFieldToDefaultRequirementType(LONG entity, BSTR name) {
  // Adds and removes go into the same vector, so a test can also check their order.
  calls.push_back(u"add " + std::u16string(entity == 0 ? u"" : u"entity ") + (name ? name : u""));
  return S_OK;
}

HRESULT TypesCom::RemoveFieldFromEntityTypes(LONG entity, BSTR name) {
  calls.push_back(u"remove " + std::u16string(entity == 0 ? u"" : u"entity ") + (name ? name : u""));
  return S_OK;
}

// ---- Root ----

HRESULT FieldsRootCom::get_Fields(ICustomizationFields** out) {
  *out = nullptr;
  return fields ? fields.QueryInterface(out) : E_FAIL;
}

HRESULT FieldsRootCom::GetTablesByProperty(BSTR propertyName, BSTR wantedValue, VARIANT* tables) {
  // Recorded before the scripted failure is looked at, so a refused question is kept as well.
  tableQuestions.push_back(std::u16string(propertyName ? propertyName : u"") + u"=" +
                           (wantedValue ? wantedValue : u""));
  VariantInit(tables);
  if (FAILED(tablesFailure)) return tablesFailure;
  CComPtr<IList> list;
  HRESULT hr = Global::CreatePlainList(&list);
  // hr is carried through the loop: after the first failure the remaining steps are skipped, and
  // the result is checked once below.
  for (const std::u16string& name : tablesByProperty) {
    CComPtr<ITableProperties> table;
    if (SUCCEEDED(hr)) hr = Global::CreateTableProperties(name.c_str(), name.c_str(), &table);
    CComPtr<IDispatch> item;
    if (SUCCEEDED(hr)) hr = table.QueryInterface(&item);
    if (SUCCEEDED(hr)) hr = AddToList(list, item);
  }
  if (FAILED(hr)) return hr;
  // The type is set only once the list is complete, so an earlier failure leaves the caller's
  // variant empty.
  tables->vt = VT_DISPATCH;
  return list.QueryInterface(&tables->pdispVal);
}

HRESULT FieldsRootCom::get_UsersGroups(ICustomizationUsersGroups** out) {
  *out = nullptr;
  return groups ? groups.QueryInterface(out) : E_FAIL;
}

HRESULT FieldsRootCom::get_Lists(ICustomizationLists** out) {
  *out = nullptr;
  return lists ? lists.QueryInterface(out) : E_FAIL;
}

HRESULT FieldsRootCom::get_Types(IDispatch** out) {
  *out = nullptr;
  // Unlike the other sections, missing types answer with error 5200 and a text instead of a bare
  // E_FAIL.
  if (!types) return Global::MakeKxError(5200, u"Customization types are not initialized.", GUID_NULL, GUID_NULL);
  return types->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(out));
}

// ---- Fixture ----

void FieldFixture::SetUp() {
  seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
  // The raw pointer is kept so that Root() can reach the double; the fixture itself does not
  // delete it.
  root_ = new FieldsRootDouble();
  project_.Enter(kFieldsProjectKey, root_, link_, seams_);
}

void FieldFixture::OpenSession(bool searchSupported) {
  // A link gets its context from KxapiInitEx, which makes it before it reaches for the transport;
  // without one the call ends there with E_POINTER and the context stays.
  BSTR reply = nullptr;
  try {
    link_.KxapiInitEx(nullptr, &reply, nullptr);
  } catch (const _com_error& error) {
    ASSERT_EQ(error.Error(), E_POINTER);
  }
  SysFreeString(reply);
  ASSERT_NE(link_.Context(), nullptr);
  auto* loginInfo = new CLoginInfo(u"http://localhost/znbin", u"alice", u"", 0, 45000.25, u"", u"31", u"s31", u"");
  link_.Context()->SetLoginInfo(loginInfo);
  link_.Context()->SetUserSession(new CKxUserSession(loginInfo, u"7", u"srv.corp.example", u"Default", u"Fields",
                                                     u"demo_db", u"1", u"", searchSupported, u""));
}

void FieldFixture::TearDown() {
  // The root double holds the fields; they go with it.
  if (root_ && Root().fields) Root().fields->fields.clear();
  // The session was built from the login info, so it is released first.
  link_.ReleaseUserSession();
  link_.ReleaseLoginInfo();
  project_.Leave();
}

CCustomizationField::State FieldFixture::LoadedState(const WCHAR* table, const WCHAR* column) {
  // Initial takes the column before the table, then the column again as the label.
  CCustomizationField::State state = CCustomizationField::State::Initial(column, table, column, false);
  state.columnType = u"char";
  state.userColumnType = u"char";
  state.fieldSize = 40;
  return state;
}

CComPtr<CCustomizationField> FieldFixture::AddField(const WCHAR* table, const WCHAR* column) {
  return Put(LoadedState(table, column));
}

CComPtr<CCustomizationField> FieldFixture::Put(const CCustomizationField::State& state) {
  CComPtr<CCustomizationField> field;
  // EXPECT is used because ASSERT needs a void function. If making the field fails, nothing is
  // stored and the caller gets null. The shared lock_ is what lets one lock cover both fields of a
  // step pair.
  EXPECT_EQ(Global::MakeCustomizationField(link_, kFieldsProjectKey, state, lock_, field), S_OK);
  if (field) Root().fields->Add(field);
  return field;
}

}  // namespace field_test
