/*
 * Scripted COM objects for tests: their members, filled in by a test, decide what the interface
 * methods answer, and some methods also record what they were asked. A Factory makes a new Entity
 * for each item request, a Customization leads to Groups and from there to Group objects and a
 * List, and a Link leads to a Session and Properties. Interface pointers returned through out
 * parameters carry a reference for the caller. Objects that hold others by raw pointer release
 * them in their destructors, so setting such a member hands over one reference.
 */
#include "framework_fakes.h"

#include "kx/safearray.h"

namespace fakes {

// One count for the whole process; tests should compare it before and after and not expect an
// absolute value.
std::atomic<int> Counted::alive{0};

namespace {

// The length is passed explicitly, so embedded nulls survive and an empty text becomes an
// allocated BSTR of length 0, not null. The receiver frees it.
BSTR Alloc(const std::u16string& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

// Anything but a non-null VT_BSTR, including a BSTR passed by reference, reads as empty text.
std::u16string Text(const VARIANT& v) {
  return v.vt == VT_BSTR && v.bstrVal ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : std::u16string();
}

}  // namespace

// The true argument makes the variant add its own reference, so the caller still has to release
// the one it holds.
_variant_t DispatchValue(IDispatch* object) { return _variant_t(object, true); }

// ----- Entity

HRESULT Entity::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // IUnknown and IDispatch are both answered through this one base. COM identity needs the same
  // IUnknown pointer on every query, which casts through different bases would not give.
  IBaseField* field = this;
  if (Offer(iid, field, IID_IUnknown, out) || Offer(iid, field, IID_IDispatch, out) ||
      Offer(iid, field, KxIidOf<IBaseField>(), out) ||
      Offer(iid, static_cast<_IBaseField*>(this), KxIidOf<_IBaseField>(), out)) {
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT Entity::_SetNeighborhood_(VARIANT* ids, LONG count, LONG index) {
  neighborhoodIndex = index;
  // Each call replaces the ids of the one before; a count of 0 leaves the list empty.
  neighborhoodIds.clear();
  for (LONG i = 0; i < count; ++i) neighborhoodIds.emplace_back(ids[i]);
  return S_OK;
}

// ----- Plain

HRESULT Plain::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Derives from IProjectProperties but does not offer it, so a query for that interface fails
  // with E_NOINTERFACE. Properties is the fake that does offer it.
  IProjectProperties* self = this;
  if (Offer(iid, self, IID_IUnknown, out) || Offer(iid, self, IID_IDispatch, out)) return S_OK;
  return E_NOINTERFACE;
}

HRESULT Plain::get_ParamValue(VARIANT, BSTR* value) {
  *value = nullptr;
  return E_NOTIMPL;
}

// ----- List

HRESULT List::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IList* self = this;
  if (Offer(iid, self, IID_IUnknown, out) || Offer(iid, self, IID_IDispatch, out) ||
      Offer(iid, self, KxIidOf<IList>(), out)) {
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT List::get_Item(LONG index, VARIANT* item) {
  if (!item) return E_POINTER;
  // Indexes are 1-based: with three items, 1 gives items[0], while 0 and 4 are refused and leave
  // the output untouched.
  if (index < 1 || index > static_cast<LONG>(items.size())) return E_INVALIDARG;
  // VariantCopy clears its destination first, so an uninitialised output has to be made a valid
  // empty variant before it.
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

HRESULT Factory::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IBaseFactory* self = this;
  if (Offer(iid, self, IID_IUnknown, out) || Offer(iid, self, IID_IDispatch, out) ||
      Offer(iid, self, KxIidOf<IBaseFactory>(), out) ||
      Offer(iid, static_cast<_IBaseFactory*>(this), KxIidOf<_IBaseFactory>(), out)) {
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT Factory::get_Item(VARIANT id, IDispatch** item) {
  if (!item) return E_POINTER;
  // Recorded before the answer is chosen, so requests that yield no entity are counted too.
  itemRequests.emplace_back(id);
  *item = nullptr;
  // Success with a null item: callers have to check the pointer as well as the result.
  if (returnNoEntity) return S_OK;
  auto* entity = new Entity(_variant_t(id));
  // The flag is shared between the entity and the factory's map, so it can still be read when the
  // entity is gone. Only VT_I4 ids get one, and a second request for the same id replaces the
  // first one's flag in the map.
  if (id.vt == VT_I4) {
    entity->destroyed = std::make_shared<bool>(false);
    destroyedById[id.lVal] = entity->destroyed;
  }
  *item = static_cast<IBaseField*>(entity);  // hands over the entity's one reference
  return S_OK;
}

HRESULT Factory::get_Fields(IList** out) {
  if (!out) return E_POINTER;
  *out = fields;
  if (fields) fields->AddRef();
  return fields ? S_OK : E_FAIL;
}

HRESULT Factory::ListRefresh(BSTR text, VARIANT* ids) {
  // The text is recorded even when the refresh is scripted to fail; a null text is recorded as
  // empty.
  refreshTexts.emplace_back(text ? std::u16string(text, SysStringLen(text)) : std::u16string());
  VariantInit(ids);
  if (FAILED(refreshResult)) return refreshResult;
  // Leaves ids as VT_EMPTY, which differs from an empty refreshIds: that gives an array with no
  // elements.
  if (refreshEmpty) return S_OK;
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(refreshIds.size()));
  if (!array) return E_OUTOFMEMORY;
  for (LONG i = 0; i < static_cast<LONG>(refreshIds.size()); ++i) {
    // Copies the element, so refreshIds keeps its values and can answer further refreshes.
    SafeArrayPutElement(array, &i, &refreshIds[static_cast<size_t>(i)]);
  }
  // From here the variant owns the array, and the caller frees it by clearing the variant.
  ids->vt = VT_ARRAY | VT_VARIANT;
  ids->parray = array;
  return S_OK;
}

HRESULT Factory::RemoveCachedList(BSTR key) {
  removedKeys.emplace_back(key ? std::u16string(key, SysStringLen(key)) : std::u16string());
  return S_OK;
}

Factory::~Factory() {
  if (fields) fields->Release();
}

// ----- Groups

HRESULT Group::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ICustomizationUsersGroup* self = this;
  if (Offer(iid, self, IID_IUnknown, out) || Offer(iid, self, IID_IDispatch, out) ||
      Offer(iid, self, KxIidOf<ICustomizationUsersGroup>(), out)) {
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT Groups::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ICustomizationUsersGroups* self = this;
  if (Offer(iid, self, IID_IUnknown, out) || Offer(iid, self, IID_IDispatch, out) ||
      Offer(iid, self, KxIidOf<ICustomizationUsersGroups>(), out)) {
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT Groups::get_Group(VARIANT key, ICustomizationUsersGroup** group) {
  if (!group) return E_POINTER;
  *group = nullptr;
  if (key.vt == VT_BSTR) {
    auto found = byName.find(Text(key));
    if (found == byName.end()) return E_INVALIDARG;
    *group = new Group(found->second);
    return S_OK;
  }
  // The map is keyed by name, so an id needs a scan. The id is recorded even if no group has it.
  // Each match makes a new Group, so two requests for one id give two objects.
  if (key.vt == VT_I4) {
    idsAsked.push_back(key.lVal);
    for (const auto& entry : byName) {
      if (entry.second == key.lVal) {
        *group = new Group(key.lVal);
        return S_OK;
      }
    }
  }
  return E_INVALIDARG;
}

HRESULT Groups::get_Groups(IList** groups) {
  if (!groups) return E_POINTER;
  *groups = nullptr;
  if (FAILED(groupsResult)) return groupsResult;
  auto* list = new List;
  for (const auto& entry : byName) {
    auto* group = new Group(entry.second);
    list->items.push_back(DispatchValue(group));
    // Drops the reference from new; the list's variant holds the remaining one, so the group goes
    // with the list.
    group->Release();
  }
  *groups = list;
  return S_OK;
}

HRESULT Customization::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ICustomization* self = this;
  if (Offer(iid, self, IID_IUnknown, out) || Offer(iid, self, IID_IDispatch, out) ||
      Offer(iid, self, KxIidOf<ICustomization>(), out)) {
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT Customization::get_UsersGroups(ICustomizationUsersGroups** out) {
  if (!out) return E_POINTER;
  *out = groups;
  if (!groups) return E_FAIL;
  groups->AddRef();
  return S_OK;
}

Customization::~Customization() {
  if (groups) groups->Release();
}

// ----- Session, properties, link

HRESULT Session::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  _IKxUserSessionAccess* self = this;
  if (Offer(iid, self, IID_IUnknown, out) || Offer(iid, self, KxIidOf<_IKxUserSessionAccess>(), out)) return S_OK;
  return E_NOINTERFACE;
}

HRESULT Session::GroupMask(BSTR* out) {
  // On a scripted failure the output is not written, so the caller must not read it.
  if (FAILED(maskResult)) return maskResult;
  *out = Alloc(mask);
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

HRESULT Properties::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IProjectProperties* self = this;
  if (Offer(iid, self, IID_IUnknown, out) || Offer(iid, self, IID_IDispatch, out) ||
      Offer(iid, self, KxIidOf<IProjectProperties>(), out)) {
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT Properties::get_ParamValue(VARIANT name, BSTR* value) {
  if (FAILED(result)) return result;
  // A name without a value is not an error: it answers S_OK with an empty BSTR.
  auto found = values.find(Text(name));
  *value = Alloc(found == values.end() ? std::u16string() : found->second);
  return S_OK;
}

HRESULT Link::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  _IKxServerLinkAccess* self = this;
  if (Offer(iid, self, IID_IUnknown, out) || Offer(iid, self, KxIidOf<_IKxServerLinkAccess>(), out)) return S_OK;
  return E_NOINTERFACE;
}

HRESULT Link::UserSession(_IKxUserSessionAccess** out) {
  *out = session;
  // A missing session is S_OK with a null pointer, whereas missing properties make the next method
  // fail with E_FAIL.
  if (session) session->AddRef();
  return S_OK;
}

HRESULT Link::ProjectProperties(IProjectProperties** out) {
  *out = properties;
  if (!properties) return E_FAIL;
  properties->AddRef();
  return S_OK;
}

HRESULT Link::ProjectParameter(BSTR name, BSTR* value) {
  auto found = parameters.find(name ? std::u16string(name, SysStringLen(name)) : std::u16string());
  *value = Alloc(found == parameters.end() ? std::u16string() : found->second);
  return S_OK;
}

Link::~Link() {
  if (session) session->Release();
  if (properties) properties->Release();
}

}  // namespace fakes
