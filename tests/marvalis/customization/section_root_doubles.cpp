#include "section_root_doubles.h"

#include "connection/project_map_steps.h"
#include "framework/list.h"
#include "runtime/constants/project_map.h"
#include "runtime/errors/make_error.h"
#include "support/com_text.h"

namespace sections_test {

namespace {

const LONG kNotInitialized = 5200;  // KxOLE_E_INITIALIZE
const LONG kGroupNotFound = 1480;   // USERSGROUP_E_NOT_FOUND

RootDouble* g_nextRoot = nullptr;

HRESULT MakeRoot(IProjectCustomization** root) {
  *root = g_nextRoot;
  g_nextRoot = nullptr;
  return *root ? S_OK : E_FAIL;
}

}  // namespace

HRESULT GroupCom::get_ID(LONG* out) {
  *out = id;
  return S_OK;
}

HRESULT GroupCom::get_Name(BSTR* out) {
  *out = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

void GroupsCom::Add(LONG id, const std::u16string& name) {
  groups[id] = kxtest::MakeFake<GroupCom>([&](GroupCom& g) {
    g.id = id;
    g.name = name;
  });
}

HRESULT GroupsCom::get_Group(VARIANT key, ICustomizationUsersGroup** group) {
  *group = nullptr;
  if (answerNull) return S_OK;
  for (const auto& [id, made] : groups) {
    const bool match = key.vt == VT_I4 ? key.lVal == id
                       : key.vt == VT_BSTR ? lstrcmpiW(key.bstrVal, made->name.c_str()) == 0
                                           : false;
    if (match) return made.QueryInterface(group);
  }
  return Global::MakeKxError(kGroupNotFound, u"The specified user group does not exist.", GUID_NULL, GUID_NULL);
}

HRESULT RootCom::get_UsersGroups(ICustomizationUsersGroups** out) {
  if (!groups) {
    return Global::MakeKxError(kNotInitialized, u"Users groups are not initialized.", GUID_NULL, GUID_NULL);
  }
  return groups.QueryInterface(out);
}

HRESULT RootCom::get_Fields(ICustomizationFields**) {
  return Global::MakeKxError(kNotInitialized, u"Customization fields are not initialized.", GUID_NULL, GUID_NULL);
}

HRESULT RootDouble::GetDispatch(IDispatch** customization) { return com.QueryInterface(customization); }

void ProjectWithRoot::SetUp() {
  Global::CreateProjectMap();
  seams_.Install(&Global::SetCustomizationMaker, &MakeRoot);
  ASSERT_EQ(Global::EnterProjectMap(kProjectKey, CBstr(u""), false, &project_), S_OK);
  root_ = new RootDouble();
  g_nextRoot = root_;
  ASSERT_EQ(project_->GetCustomization(link_, &rootReference_), S_OK);
}

void ProjectWithRoot::TearDown() {
  if (rootReference_) rootReference_->Release();
  project_ = ProjectDataRef();
  Global::DestroyProjectMap();
}

}  // namespace sections_test
