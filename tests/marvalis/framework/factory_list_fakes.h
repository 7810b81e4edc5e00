// Stand-ins for what a factory list talks to: entities whose post steps are scripted and recorded,
// and a factory that keeps one entity per id (as a factory's object cache does) and records what
// the list asks of it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework_factory_lists.h"
#include "framework_factory_lists_doubles.h"
#include "framework_seams.h"
#include "framework_seams_doubles.h"
#include "idlgen/not_implemented.h"
#include "kx/comutil.h"
#include "kx/dispatch/dispatch_impl.h"
#include "support/fake_object.h"

namespace listfakes {

// What the entities of one test did, in the order they did it.
struct Journal {
  std::vector<std::u16string> steps;  // "before 5", "do 5", "after 5", "unlocked 5"
  std::vector<std::u16string> doPostRecords;
  std::vector<std::u16string> afterPostReplies;
  // Called when an entity sends its batch, to see what reached the server before it.
  std::function<void()> onDoPost;
};

// An entity: unchanged or changed (its post record is "{\r\nID:<id>\r\n}\r\n"), holding its
// server lock or not (its unlock request is "{\r\nKEY:<id>\r\n}\r\n"). A reply record holding ID
// gives it that id.
class Entity : public kxtest::FakeRoot,
               public KxNotImplemented<IBaseField, IDispatchImpl<IBaseField>>,
               public KxNotImplemented<_IBaseField> {
 public:
  BEGIN_COM_MAP(Entity)
    COM_INTERFACE_ENTRY(IBaseField)
    COM_INTERFACE_ENTRY2(IDispatch, IBaseField)
    COM_INTERFACE_ENTRY(_IBaseField)
  END_COM_MAP()
  HRESULT get_ID(VARIANT* id) override;
  HRESULT _SetNeighborhood_(VARIANT* ids, LONG count, LONG index) override;
  HRESULT _BeforePost_(BSTR* record) override;
  HRESULT _DoPost_(BSTR record, BSTR* reply, LONG flags) override;
  HRESULT _AfterPost_(BSTR reply) override;

  std::u16string Name() const;

  _variant_t id;
  bool changed = false;
  bool holdsLock = false;
  HRESULT beforeResult = S_OK;  // a failure is answered by _BeforePost_
  HRESULT doResult = S_OK;
  HRESULT afterResult = S_OK;
  std::u16string reply;  // what _DoPost_ answers
  std::shared_ptr<Journal> journal;
};

CComPtr<Entity> MakeEntity(const _variant_t& id, std::shared_ptr<Journal> journal);

// A host: its id, and its field HO_ID.
class Host : public kxtest::FakeRoot, public KxNotImplemented<IHost, IDispatchImpl<IHost>> {
 public:
  BEGIN_COM_MAP(Host)
    COM_INTERFACE_ENTRY(IHost)
    COM_INTERFACE_ENTRY(IBaseField)
    COM_INTERFACE_ENTRY2(IDispatch, IHost)
  END_COM_MAP()
  HRESULT get_ID(VARIANT* out) override { return VariantCopy(out, &id); }
  HRESULT get_Field(BSTR name, VARIANT* value) override {
    if (!name || std::u16string(name) != u"HO_ID") return E_INVALIDARG;
    return VariantCopy(value, &hostId);
  }

  _variant_t id;
  _variant_t hostId;
};

// An object that is no entity.
class Plain : public kxtest::FakeRoot, public KxNotImplemented<IDispatch> {
 public:
  BEGIN_COM_MAP(Plain)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
};

// A factory with one entity per VT_I4 id (made on first request, or given by the test), or a
// plain object for every id when `plainItems` is set.
class Factory : public kxtest::FakeRoot,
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
  HRESULT ListRefresh(BSTR text, VARIANT* ids) override;
  HRESULT RemoveCachedList(BSTR key) override;

  std::map<LONG, CComPtr<Entity>> entities;
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();
  bool plainItems = false;
  LONG itemRequests = 0;
  std::vector<LONG> refreshIds;  // what ListRefresh answers
  std::vector<std::u16string> refreshTexts;
  std::vector<std::u16string> removedKeys;
  CComPtr<IList> fields;
};

}  // namespace listfakes
