/*
 * Answers COM calls from public members that a test sets beforehand, and records the arguments of
 * many of them for checks afterwards. The factory makes entities and lists on request and keeps
 * none of them, only a shared flag that tells when an entity is gone. Objects held in members,
 * such as the fields, groups, session and properties, are handed out with one more reference, so
 * the caller releases its own and the fake keeps its hold.
 */
#include "framework_fakes.h"

#include "kx/safearray.h"
#include "support/com_text.h"

namespace fakes {

std::atomic<int> Fake::alive{0};

namespace {


}  // namespace

_variant_t DispatchValue(IDispatch* object) { return _variant_t(object, true); }

CComPtr<Entity> MakeEntity(const _variant_t& id) {
  return MakeFake<Entity>([&](Entity& entity) { entity.id_ = id; });
}


// ----- Entity

HRESULT Entity::_SetNeighborhood_(VARIANT* ids, LONG count, LONG index) {
  // The index is stored as given, without a check against count. The ids replace those of an
  // earlier call, and a count of 0 leaves none.
  neighborhoodIndex = index;
  neighborhoodIds.clear();
  for (LONG i = 0; i < count; ++i) neighborhoodIds.emplace_back(ids[i]);
  return S_OK;
}

// ----- Plain

HRESULT Plain::get_ParamValue(VARIANT, BSTR* value) {
  *value = nullptr;
  return E_NOTIMPL;
}

// ----- List

HRESULT List::get_Item(LONG index, VARIANT* item) {
  if (!item) return E_POINTER;
  // With three items, 1 to 3 pass and 3 reads items[2]; 0 and 4 are refused with the out value
  // untouched.
  if (index < 1 || index > static_cast<LONG>(items.size())) return E_INVALIDARG;
  // VariantCopy clears its destination first, so leftover bytes in the caller's VARIANT would
  // otherwise be freed as if they were a value.
  VariantInit(item);
  return VariantCopy(item, &items[static_cast<size_t>(index - 1)]);
}

HRESULT List::get_Count(LONG* count) {
  if (!count) return E_POINTER;
  *count = static_cast<LONG>(items.size());
  return S_OK;
}

HRESULT List::Add(VARIANT item) {
  items.emplace_back(item);
  return S_OK;
}

// ----- Factory

HRESULT Factory::get_Item(VARIANT id, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  std::lock_guard<std::mutex> guard(itemLock);
  itemRequests.emplace_back(id);
  // The request is already recorded here, so a look-up that yields no entity still counts.
  if (returnNoEntity) return S_OK;
  CComPtr<Entity> entity = MakeEntity(_variant_t(id));
  if (id.vt == VT_I4) {
    // Entity and map share the flag, so it can be read after the entity is gone. Asking for the
    // same id again replaces the map entry: Destroyed then follows the newest entity.
    entity->destroyed = std::make_shared<bool>(false);
    destroyedById[id.lVal] = entity->destroyed;
  }
  *item = kxtest::Hand<IBaseField>(std::move(entity));
  return S_OK;
}

HRESULT Factory::get_Fields(IList** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!fields) return E_FAIL;
  return fields.CopyTo(out);
}

HRESULT Factory::NewList(BSTR filter, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  newListFilters.push_back(kxtest::Text(filter));
  if (FAILED(newListResult)) return newListResult;
  return MakeFake<List>().QueryInterface(list);
}

HRESULT Factory::ListRefresh(BSTR text, VARIANT* ids) {
  refreshTexts.push_back(kxtest::Text(text));
  VariantInit(ids);
  if (FAILED(refreshResult)) return refreshResult;
  // Leaves ids VT_EMPTY. An empty refreshIds without this flag goes on to an array of no elements
  // instead.
  if (refreshEmpty) return S_OK;
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(refreshIds.size()));
  if (!array) return E_OUTOFMEMORY;
  for (LONG i = 0; i < static_cast<LONG>(refreshIds.size()); ++i) {
    // The array gets its own copy of each id, so the caller can clear the result and refreshIds
    // still serves the next call.
    SafeArrayPutElement(array, &i, &refreshIds[static_cast<size_t>(i)]);
  }
  ids->vt = VT_ARRAY | VT_VARIANT;
  ids->parray = array;
  return S_OK;
}

HRESULT Factory::RemoveCachedList(BSTR key) {
  removedKeys.push_back(kxtest::Text(key));
  return S_OK;
}

// ----- Customization

HRESULT Customization::get_UsersGroups(ICustomizationUsersGroups** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!groups) return E_FAIL;
  *out = groups;
  groups->AddRef();
  return S_OK;
}

// ----- Session, properties, link

HRESULT Session::GroupMask(BSTR* out) {
  if (FAILED(maskResult)) return maskResult;
  *out = kxtest::AllocText(mask);
  return S_OK;
}

HRESULT Session::PrivilegedFlag(VARIANT_BOOL* set) {
  *set = privileged ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT Session::NestingFlag(VARIANT_BOOL* set) {
  *set = nesting ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT Properties::get_ParamValue(VARIANT name, BSTR* value) {
  if (FAILED(result)) return result;
  // An unknown name is no failure: it gives empty text and S_OK.
  auto found = values.find(kxtest::BstrText(name));
  *value = kxtest::AllocText(found == values.end() ? std::u16string() : found->second);
  return S_OK;
}

HRESULT LinkAnswers::UserSession(_IKxUserSessionAccess** out) {
  *out = session;
  // A missing session still succeeds, with null; missing properties fail below.
  if (session) session->AddRef();
  return S_OK;
}

HRESULT LinkAnswers::ProjectProperties(IProjectProperties** out) {
  *out = properties;
  if (!properties) return E_FAIL;
  properties->AddRef();
  return S_OK;
}

HRESULT LinkAnswers::ProjectParameter(BSTR name, BSTR* value) {
  auto found = parameters.find(kxtest::Text(name));
  *value = kxtest::AllocText(found == parameters.end() ? std::u16string() : found->second);
  return S_OK;
}

}  // namespace fakes
