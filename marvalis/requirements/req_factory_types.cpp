// CReqFactory: the customization it reads and the requirement types it lists and finds.
#include "requirements/req_factory.h"

#include "connection/project_data.h"
#include "framework/customization_access.h"
#include "kx/com/combstr.h"
#include "kx/format.h"
#include "requirements/req_type.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/list_items.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"

namespace {

// The BSTR's text, its embedded nulls kept; empty for null.
std::u16string BstrString(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

// The entity number that RequirementTypesOf passes to GetEntityCustomizationTypes.
constexpr LONG kRequirementEntity = 0;
constexpr UINT kNoSuchTypeText = 457;  // "The specified subtype does not exist."

std::u16string NameText(const CComBSTR& name) { return BstrString(name); }

}  // namespace

// Copies the project and link first, then asks for the customization through the copies, so that a
// change of the factory's members meanwhile cannot pull them away.
HRESULT CReqFactory::GetCustomization(ICustomization3** customization) {
  if (!customization) return E_POINTER;
  *customization = nullptr;
  try {
    ProjectDataRef project;
    CRemApiLinkXPtr link;
    {
      // The inner block ends this lock before GetCustomizationObject runs. A caller that already
      // holds the lock, as EnsureTypesList does, still holds it during that call.
      LockGuard lock(*this);
      if (ProjectData().IsNull()) return E_FAIL;
      project = ProjectData();
      link = Link();
    }
    CComPtr<IDispatch> object;
    const HRESULT hr = Global::GetCustomizationObject(*project, link, object);
    if (FAILED(hr)) return hr;
    // Success without an object is turned into a failure, so the QueryInterface below never runs
    // on null.
    if (!object) return E_FAIL;
    // QueryInterface adds the reference the caller owns; the local one goes with object.
    return object->QueryInterface(KxIidOf<ICustomization3>(), reinterpret_cast<void**>(customization));
  } catch (...) {
    return MakeKxErrorCode(KxOLE_UNEXPECTED);
  }
}

// The customization must not be null, as it is used unchecked. The call may succeed and still
// leave the list null, which is why the callers test the list as well as the result.
HRESULT CReqFactory::RequirementTypesOf(ICustomization3* customization, IList** types) {
  CComPtr<IDispatch> section;
  HRESULT hr = customization->get_Types(&section);
  if (FAILED(hr)) return hr;
  CComPtr<ICustomizationTypes> typesSection;
  if (!section ||
      FAILED(section->QueryInterface(KxIidOf<ICustomizationTypes>(), reinterpret_cast<void**>(&typesSection))) ||
      !typesSection) {
    return E_POINTER;
  }
  return typesSection->GetEntityCustomizationTypes(kRequirementEntity, types);
}

// Walks the customization's types anew on each call, so it sees the current types and not the kept
// list. Items that are no requirement types or have no readable name are passed over.
HRESULT CReqFactory::GetTypeByName(const CBstr& name, ICustomizationReqType** type) {
  if (!type) return E_POINTER;
  *type = nullptr;
  CComPtr<ICustomization3> customization;
  HRESULT hr = GetCustomization(&customization);
  if (FAILED(hr)) return hr;
  CComPtr<IList> types;
  hr = RequirementTypesOf(customization, &types);
  if (FAILED(hr)) return hr;
  if (!types) return E_POINTER;
  bool found = false;
  hr = Global::ForEachListItem(types, [&](const VARIANT& item) -> HRESULT {
    // Returning S_OK does not end the walk, so this flag does the work. Without it a second type
    // of the same name would overwrite the pointer already detached into the out parameter, and
    // the first reference would be lost.
    if (found) return S_OK;
    CComPtr<ICustomizationReqType> candidate = Global::ListItemAs<ICustomizationReqType>(item);
    if (!candidate) return S_OK;
    CComBSTR candidateName;
    if (FAILED(candidate->get_Name(&candidateName))) return S_OK;
    // Compared exactly, case included.
    if (NameText(candidateName) != std::u16string(name.GetString())) return S_OK;
    *type = candidate.Detach();
    found = true;
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  if (!found) return MakeKxErrorId(KxOLE_INVALID_PARAM, kNoSuchTypeText);
  return S_OK;
}

// Resolves the name through GetTypeByName and passes that error on unchanged, so an unknown type
// can be told from a failing customization.
HRESULT CReqFactory::GetTypeFields(const CBstr& name, IList** fields) {
  if (!fields) return E_POINTER;
  *fields = nullptr;
  CComPtr<ICustomizationReqType> type;
  const HRESULT hr = GetTypeByName(name, &type);
  if (FAILED(hr)) return hr;
  return type->get_Fields(fields);
}

HRESULT CReqFactory::GetTypeField(const CBstr& typeName, const CBstr& field, ICustomizationTypedField** typed) {
  if (!typed) return E_POINTER;
  *typed = nullptr;
  CComPtr<ICustomizationReqType> type;
  const HRESULT hr = GetTypeByName(typeName, &type);
  if (FAILED(hr)) return hr;
  // The temporary BSTR lives until the call returns, so the type may read it during the call only.
  return type->get_Field(CComBSTR(field.GetString()), typed);
}

// Turns each customization type into a requirement type object through MakeReqType and keeps the
// list in typesList_. Later calls return at the first test, so the list does not follow later
// changes of the customization.
HRESULT CReqFactory::EnsureTypesList() {
  // Held over the whole build, so two threads cannot both build. GetCustomization takes the same
  // lock again on this thread, so the lock has to allow re-entry.
  LockGuard lock(*this);
  if (typesList_) return S_OK;
  CComPtr<ICustomization3> customization;
  if (FAILED(GetCustomization(&customization)) || !customization) return E_FAIL;
  CComPtr<IList> types;
  if (FAILED(RequirementTypesOf(customization, &types)) || !types) return E_FAIL;
  CComPtr<IList> list;
  HRESULT hr = Global::CreatePlainList(&list);
  if (FAILED(hr)) return hr;
  typesList_ = list;
  return Global::ForEachListItem(types, [&](const VARIANT& item) -> HRESULT {
    // Stricter than the lookup by name: an item that is not a non-null IDispatch is an error here.
    if (item.vt != VT_DISPATCH || !item.pdispVal) return E_FAIL;
    CComPtr<IDispatch> type;
    const HRESULT made = Global::MakeReqType(item.pdispVal, &type);
    if (FAILED(made)) return made;
    VARIANT value;
    // Only lends the pointer to the list; type gives up its own reference when the callback ends.
    value.vt = VT_DISPATCH;
    value.pdispVal = type;
    return list->Add(value);
  });
}

HRESULT CReqFactory::GetRequirementTypes(IList** types) {
  return KxPartMethod(KxImpl().Site(), "GetRequirementTypes", [&]() -> HRESULT {
    if (!types) return E_POINTER;
    *types = nullptr;
    try {
      // The result is dropped on purpose: whether typesList_ exists, tested under the lock below,
      // decides the answer.
      static_cast<void>(EnsureTypesList());
      LockGuard lock(*this);
      // The temporary copy below adds a reference and Detach passes it to the caller, so
      // typesList_ keeps its own. Callers all receive the same list object.
      if (!typesList_) return E_FAIL;
      *types = CComPtr<IList>(typesList_).Detach();
      return S_OK;
    } catch (...) {
      return MakeKxErrorCode(KxOLE_UNEXPECTED);
    }
  });
}

// Accepts a type's name or its ID as decimal text. It reads the customization directly and makes a
// new object for each call, so the result is not an element of the list from GetRequirementTypes.
HRESULT CReqFactory::GetRequirementType(BSTR TypeId, IDispatch** type) {
  return KxPartMethod(KxImpl().Site(), "GetRequirementType", [&]() -> HRESULT {
    if (!type) return E_POINTER;
    *type = nullptr;
    try {
      if (ProjectData().IsNull()) return E_FAIL;
      CComPtr<ICustomization3> customization;
      if (FAILED(GetCustomization(&customization)) || !customization) return E_FAIL;
      CComPtr<IList> types;
      HRESULT hr = RequirementTypesOf(customization, &types);
      if (FAILED(hr)) return hr;
      if (!types) return E_POINTER;
      const std::u16string wanted = BstrString(TypeId);
      CComPtr<ICustomizationReqType> match;
      hr = Global::ForEachListItem(types, [&](const VARIANT& item) -> HRESULT {
        CComPtr<ICustomizationReqType> candidate = Global::ListItemAs<ICustomizationReqType>(item);
        // An item that cannot be read is an error here, whereas GetTypeByName passes over it.
        if (!candidate) return E_NOINTERFACE;
        CComBSTR name;
        HRESULT read = candidate->get_Name(&name);
        if (FAILED(read)) return read;
        LONG id = 0;
        read = candidate->get_ID(&id);
        if (FAILED(read)) return read;
        // The ID is compared as text without padding: for ID 7, "7" matches and "07" does not. The
        // walk goes on after a match, so if one type is named "7" and another has ID 7, the later
        // one in the list is taken.
        if (NameText(name) == wanted || KxFormat(u"%d", static_cast<int>(id)) == wanted) match = candidate;
        return S_OK;
      });
      if (FAILED(hr)) return hr;
      if (!match) return MakeKxErrorId(KxOLE_INVALID_PARAM, kNoSuchTypeText);
      return Global::MakeReqType(match, type);
    } catch (...) {
      return MakeKxErrorCode(KxOLE_UNEXPECTED);
    }
  });
}

HRESULT CReqFactory::ReqTypeIdToName(LONG TypeId, BSTR* name) {
  return KxPartMethod(KxImpl().Site(), "ReqTypeIdToName", [&]() -> HRESULT {
    if (!name) return E_POINTER;
    *name = nullptr;
    try {
      static_cast<void>(EnsureTypesList());
      CComPtr<IList> list;
      {
        // Only the pointer is copied under the lock. The walk then runs without it, and the copy
        // keeps the list alive.
        LockGuard lock(*this);
        list = typesList_;
      }
      if (!list) return E_FAIL;
      // Stays E_FAIL when no type has the ID.
      HRESULT answer = E_FAIL;
      bool matched = false;
      const HRESULT walked = Global::ForEachListItem(list, [&](const VARIANT& item) -> HRESULT {
        if (matched) return S_OK;
        CComPtr<IReqType2> type = Global::ListItemAs<IReqType2>(item);
        if (!type) return E_FAIL;
        LONG id = 0;
        // A type whose ID cannot be read counts as no match and does not end the search.
        if (FAILED(type->get_ID(&id)) || id != TypeId) return S_OK;
        // The result of get_Name is the answer even when it fails; matched is set either way, so
        // no later type is tried.
        answer = type->get_Name(name);
        matched = true;
        return S_OK;
      });
      // An error of the walk itself goes before the answer found in it.
      return FAILED(walked) ? walked : answer;
    } catch (...) {
      return MakeKxErrorCode(KxOLE_UNEXPECTED);
    }
  });
}

namespace Global {

void ClearRequirementTypeCaches(CReqFactory& factory) { factory.ClearTypeCaches(); }

}  // namespace Global
