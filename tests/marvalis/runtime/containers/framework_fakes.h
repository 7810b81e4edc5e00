// Stand-ins for the entity framework, the customization and the connection, which are not built
// yet: entities, lists, factories, user groups, a user session and a server link, each with the
// members the runtime helpers call and a record of what was asked of it. All are heap objects
// with one reference when made; hold them in CComPtr with Attach.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "connection_seams.h"
#include "customization_seams.h"
#include "framework_seams.h"
#include "kx/comutil.h"
#include "kx/dispatch/dispatch_impl.h"

namespace fakes {

// Reference counting shared by the fakes; `alive` counts the fake objects that exist.
class Counted {
 public:
  virtual ~Counted() { --alive; }
  static std::atomic<int> alive;

 protected:
  Counted() { ++alive; }
  ULONG addRef() { return ++refs_; }
  ULONG release() {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  // Answers the interface when iid names it (or IUnknown/IDispatch through it).
  template <class I>
  static bool Offer(REFIID iid, I* self, REFIID own, void** out) {
    if (iid != own) return false;
    *out = self;
    self->AddRef();
    return true;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

#define KX_FAKE_REFCOUNT                               \
  ULONG AddRef() override { return addRef(); }         \
  ULONG Release() override { return release(); }

// An entity with an id; remembers the place a list gave it.
class Entity final : public Counted, public IDispatchImpl<IBaseField>, public _IBaseField {
 public:
  explicit Entity(const _variant_t& id) : id_(id) {}
  HRESULT QueryInterface(REFIID iid, void** out) override;
  KX_FAKE_REFCOUNT
  HRESULT get_ID(VARIANT* id) override { return VariantCopy(id, &id_); }
  HRESULT _SetNeighborhood_(VARIANT* ids, LONG count, LONG index) override;

  _variant_t id_;
  LONG neighborhoodIndex = -1;
  std::vector<_variant_t> neighborhoodIds;
  std::shared_ptr<bool> destroyed;  // set to true when the entity goes
  ~Entity() override {
    if (destroyed) *destroyed = true;
  }
};

// An object that is not an entity.
class Plain final : public Counted, public IDispatchImpl<IProjectProperties> {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  KX_FAKE_REFCOUNT
  HRESULT get_ParamValue(VARIANT, BSTR* value) override;
};

// A 1-based list.
class List final : public Counted, public IDispatchImpl<IList> {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  KX_FAKE_REFCOUNT
  HRESULT get_Item(LONG index, VARIANT* item) override;
  HRESULT get_Count(LONG* count) override;
  HRESULT Add(VARIANT item) override;

  std::vector<_variant_t> items;
};

// A factory: makes a new entity for every Item call, answers ListRefresh from a script.
class Factory final : public Counted, public IDispatchImpl<IBaseFactory>, public _IBaseFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  KX_FAKE_REFCOUNT
  HRESULT get_Item(VARIANT id, IDispatch** item) override;
  HRESULT get_Fields(IList** fields) override;
  HRESULT ListRefresh(BSTR text, VARIANT* ids) override;
  HRESULT RemoveCachedList(BSTR key) override;

  // The answer to ListRefresh: refreshResult, and when it succeeds these ids (none: VT_EMPTY).
  HRESULT refreshResult = S_OK;
  std::vector<_variant_t> refreshIds;
  bool refreshEmpty = false;
  std::vector<std::u16string> refreshTexts;
  std::vector<std::u16string> removedKeys;
  std::vector<_variant_t> itemRequests;
  bool returnNoEntity = false;
  // One flag per entity made by Item with a VT_I4 id, set when that entity goes.
  std::map<int, std::shared_ptr<bool>> destroyedById;
  bool Destroyed(int id) const {
    auto found = destroyedById.find(id);
    return found != destroyedById.end() && *found->second;
  }
  IList* fields = nullptr;            // owned: one reference
  ~Factory() override;
};

// A user group and the customization's groups.
class Group final : public Counted, public IDispatchImpl<ICustomizationUsersGroup> {
 public:
  explicit Group(LONG id) : id_(id) {}
  HRESULT QueryInterface(REFIID iid, void** out) override;
  KX_FAKE_REFCOUNT
  HRESULT get_ID(LONG* id) override {
    *id = id_;
    return S_OK;
  }
  LONG id_;
};

class Groups final : public Counted, public IDispatchImpl<ICustomizationUsersGroups> {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  KX_FAKE_REFCOUNT
  HRESULT get_Group(VARIANT key, ICustomizationUsersGroup** group) override;
  HRESULT get_Groups(IList** groups) override;

  std::map<std::u16string, LONG> byName;  // names and ids of the groups
  HRESULT groupsResult = S_OK;
  std::vector<LONG> idsAsked;
};

class Customization final : public Counted, public IDispatchImpl<ICustomization> {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  KX_FAKE_REFCOUNT
  HRESULT get_UsersGroups(ICustomizationUsersGroups** groups) override;

  Groups* groups = nullptr;  // owned: one reference; null answers E_FAIL
  ~Customization() override;
};

// The user session, the project properties and the server link of the feature checks.
class Session final : public Counted, public _IKxUserSessionAccess {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  KX_FAKE_REFCOUNT
  HRESULT GroupMask(BSTR* mask) override;
  HRESULT PrivilegedFlag(VARIANT_BOOL* set) override;
  HRESULT NestingFlag(VARIANT_BOOL* set) override;

  std::u16string mask = u"0";
  bool privileged = false;
  bool nesting = false;
  HRESULT maskResult = S_OK;
};

class Properties final : public Counted, public IDispatchImpl<IProjectProperties> {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  KX_FAKE_REFCOUNT
  HRESULT get_ParamValue(VARIANT name, BSTR* value) override;

  std::map<std::u16string, std::u16string> values;
  HRESULT result = S_OK;
};

class Link final : public Counted, public _IKxServerLinkAccess {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  KX_FAKE_REFCOUNT
  HRESULT UserSession(_IKxUserSessionAccess** session) override;
  HRESULT ProjectProperties(IProjectProperties** properties) override;
  HRESULT ProjectParameter(BSTR name, BSTR* value) override;

  Session* session = nullptr;        // owned: one reference; null means no project
  Properties* properties = nullptr;  // owned: one reference
  std::map<std::u16string, std::u16string> parameters;
  ~Link() override;
};

// A VT_DISPATCH VARIANT holding the object (one more reference).
_variant_t DispatchValue(IDispatch* object);

}  // namespace fakes
