// Stand-ins for the entity framework, the customization and the connection, which are not built
// yet: entities, lists, factories, the customization's user groups, a user session and a server
// link, each with the members the runtime helpers call and a record of what was asked of it. Each
// is a COM object on the platform's templates (tests/support/fake_object.h): make one with
// kxtest::MakeFake<T>().
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "connection_seams.h"
#include "connection_seams_doubles.h"
#include "customization_sections.h"
#include "customization_sections_doubles.h"
#include "framework_seams.h"
#include "framework_seams_doubles.h"
#include "kx/comutil.h"
#include "kx/dispatch/dispatch_impl.h"
#include "support/customization_fake.h"
#include "support/marvalis/groups_double.h"
#include "support/fake_object.h"

namespace fakes {

using kxtest::MakeFake;

// The root of the fakes; `alive` counts the fakes that exist, for checks that a helper leaves
// none behind.
class Fake : public kxtest::FakeRoot {
 public:
  static std::atomic<int> alive;

 protected:
  Fake() { ++alive; }
  ~Fake() { --alive; }
};

// An entity with an id; remembers the place a list gave it.
class Entity : public Fake,
               public KxNotImplemented<IBaseField, IDispatchImpl<IBaseField>>,
               public KxNotImplemented<_IBaseField> {
 public:
  BEGIN_COM_MAP(Entity)
    COM_INTERFACE_ENTRY(IBaseField)
    COM_INTERFACE_ENTRY2(IDispatch, IBaseField)
    COM_INTERFACE_ENTRY(_IBaseField)
  END_COM_MAP()
  HRESULT get_ID(VARIANT* id) override { return VariantCopy(id, &id_); }
  HRESULT _SetNeighborhood_(VARIANT* ids, LONG count, LONG index) override;

  _variant_t id_;
  LONG neighborhoodIndex = -1;
  std::vector<_variant_t> neighborhoodIds;
  std::shared_ptr<bool> destroyed;  // set to true when the entity goes
  ~Entity() {
    if (destroyed) *destroyed = true;
  }
};
CComPtr<Entity> MakeEntity(const _variant_t& id);

// Project properties that answer by name only, as the runtime helpers ask them.
class ByNameProperties : public KxNotImplemented<IProjectProperties, IDispatchImpl<IProjectProperties>> {
 public:
};

// An object that is not an entity: reached as IDispatch only.
class Plain : public Fake, public ByNameProperties {
 public:
  BEGIN_COM_MAP(Plain)
    COM_INTERFACE_ENTRY2(IDispatch, IProjectProperties)
  END_COM_MAP()
  HRESULT get_ParamValue(VARIANT, BSTR* value) override;
};

// A 1-based list.
class List : public Fake, public KxNotImplemented<IList, IDispatchImpl<IList>> {
 public:
  BEGIN_COM_MAP(List)
    COM_INTERFACE_ENTRY(IList)
    COM_INTERFACE_ENTRY2(IDispatch, IList)
  END_COM_MAP()
  HRESULT get_Item(LONG index, VARIANT* item) override;
  HRESULT get_Count(LONG* count) override;
  HRESULT Add(VARIANT item) override;

  std::vector<_variant_t> items;
};

// A factory: makes a new entity for every Item call, answers ListRefresh from a script.
class Factory : public Fake,
                public KxNotImplemented<IBaseFactory, IDispatchImpl<IBaseFactory>>,
                public KxNotImplemented<_IBaseFactory> {
 public:
  BEGIN_COM_MAP(Factory)
    COM_INTERFACE_ENTRY(IBaseFactory)
    COM_INTERFACE_ENTRY2(IDispatch, IBaseFactory)
    COM_INTERFACE_ENTRY(_IBaseFactory)
  END_COM_MAP()
  HRESULT get_Item(VARIANT id, IDispatch** item) override;
  HRESULT get_Fields(IList** fields) override;
  // A new empty List, or newListResult when that fails; the filter texts are recorded.
  HRESULT NewList(BSTR filter, IList** list) override;
  HRESULT ListRefresh(BSTR text, VARIANT* ids) override;
  HRESULT RemoveCachedList(BSTR key) override;
  // The fake caches no list.
  HRESULT GetCachedList(BSTR, IList** list) override {
    if (list) *list = nullptr;
    return S_FALSE;
  }

  // The answer to ListRefresh: refreshResult, and when it succeeds these ids (none: VT_EMPTY).
  HRESULT refreshResult = S_OK;
  std::vector<_variant_t> refreshIds;
  bool refreshEmpty = false;
  std::vector<std::u16string> refreshTexts;
  std::vector<std::u16string> removedKeys;
  // Item may be called from several threads at once, as a real factory may (a shared list asks
  // its factory outside the list's lock): its records are kept under itemLock.
  std::mutex itemLock;
  std::vector<_variant_t> itemRequests;
  bool returnNoEntity = false;
  // One flag per entity made by Item with a VT_I4 id, set when that entity goes.
  std::map<int, std::shared_ptr<bool>> destroyedById;
  bool Destroyed(int id) const {
    auto found = destroyedById.find(id);
    return found != destroyedById.end() && *found->second;
  }
  CComPtr<IList> fields;  // null answers E_FAIL
  HRESULT newListResult = S_OK;
  std::vector<std::u16string> newListFilters;
};

// The customization: its user groups and nothing else. Not the real root: the group-list tests
// script a failing list of all groups and record the ids looked up.
class Customization : public Fake, public kxtest::CustomizationFake {
 public:
  BEGIN_COM_MAP(Customization)
    COM_INTERFACE_ENTRY(ICustomization7)
    COM_INTERFACE_ENTRY(ICustomization)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomization7)
  END_COM_MAP()
  HRESULT get_UsersGroups(ICustomizationUsersGroups** groups) override;

  CComPtr<kxtest::GroupsDouble> groups;  // null answers E_FAIL
};

// The user session, the project properties and the server link of the feature checks.
class Session : public Fake, public _IKxUserSessionAccess {
 public:
  BEGIN_COM_MAP(Session)
    COM_INTERFACE_ENTRY(_IKxUserSessionAccess)
  END_COM_MAP()
  HRESULT GroupMask(BSTR* mask) override;
  HRESULT PrivilegedFlag(VARIANT_BOOL* set) override;
  HRESULT NestingFlag(VARIANT_BOOL* set) override;

  std::u16string mask = u"0";
  bool privileged = false;
  bool nesting = false;
  HRESULT maskResult = S_OK;
};

class Properties : public Fake, public ByNameProperties {
 public:
  BEGIN_COM_MAP(Properties)
    COM_INTERFACE_ENTRY(IProjectProperties)
    COM_INTERFACE_ENTRY2(IDispatch, IProjectProperties)
  END_COM_MAP()
  HRESULT get_ParamValue(VARIANT name, BSTR* value) override;

  std::map<std::u16string, std::u16string> values;
  HRESULT result = S_OK;
};

// What a server link answers for the feature checks (shared with the helpers' link).
struct LinkAnswers {
  HRESULT UserSession(_IKxUserSessionAccess** session);
  HRESULT ProjectProperties(IProjectProperties** properties);
  HRESULT ProjectParameter(BSTR name, BSTR* value);

  CComPtr<Session> session;        // null means no project
  CComPtr<Properties> properties;  // null answers E_FAIL
  std::map<std::u16string, std::u16string> parameters;
};

class Link : public Fake, public _IKxServerLinkAccess, public LinkAnswers {
 public:
  BEGIN_COM_MAP(Link)
    COM_INTERFACE_ENTRY(_IKxServerLinkAccess)
  END_COM_MAP()
  HRESULT UserSession(_IKxUserSessionAccess** session) override { return LinkAnswers::UserSession(session); }
  HRESULT ProjectProperties(IProjectProperties** properties) override {
    return LinkAnswers::ProjectProperties(properties);
  }
  HRESULT ProjectParameter(BSTR name, BSTR* value) override { return LinkAnswers::ProjectParameter(name, value); }
};

// A VT_DISPATCH VARIANT holding the object (one more reference).
_variant_t DispatchValue(IDispatch* object);

}  // namespace fakes
