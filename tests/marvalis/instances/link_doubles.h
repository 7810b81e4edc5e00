// Doubles of what the link factories of defects reach before the defects are built: the link's
// data object and COM object (made by the creator registered for the link type), a defect answering
// IBug and its ID, an object that is neither a defect nor a list, the factory of defects that
// Owner finds by its table name, a connection that records the item events, and a cached
// requirement that records its notifications.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "defects_seams_doubles.h"
#include "entity_fields_fixture.h"
#include "framework/kx_base_field.h"
#include "framework_seams_doubles.h"
#include "idlgen/not_implemented.h"
#include "kx/dispatch/dispatch_impl.h"
#include "support/fake_object.h"

namespace linktest {

// A link's data object: its new-item initialisation records the pair it was given and sets the
// owner's entity type and id from the owner key's text.
class LinkDataDouble : public CKxBaseField {
 public:
  explicit LinkDataDouble(const CObjectTypeInfo* type) : CKxBaseField(type) {}

  HRESULT Initialize(const CRemApiLinkXPtr& link, bool isVirtual, bool isNew, bool virtualFather,
                     const VARIANT& id) override;
  HRESULT InitNewItem(const VARIANT& pair, const CRemApiLinkXPtr& link) override;
  // The tests post no link.
  HRESULT _DoPost_(const CBstr&, CBstr&, const CRemApiLinkXPtr&, LONG) override { return E_NOTIMPL; }

  bool madeByAddItem = false;
  std::vector<std::u16string> pair;  // as given: owner key text, target type
  std::u16string entityType;         // LN_ENTITY_TYPE from the owner key
  std::u16string entityId;           // LN_ENTITY_ID from the owner key
};

// The link's COM object: IBaseField (its ID is the data object's) and IDispatch.
class LinkDouble : public kxtest::FakeRoot, public KxNotImplemented<IBaseField, IDispatchImpl<IBaseField>> {
 public:
  BEGIN_COM_MAP(LinkDouble)
  COM_INTERFACE_ENTRY(IBaseField)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  HRESULT get_ID(VARIANT* id) override { return data_->get_ID(id); }
  void FinalRelease() {
    if (data_) data_->BeginLastRelease();
  }
  void Bind(const CObjectTypeInfo* type);
  LinkDataDouble& Data() { return *data_; }

 private:
  std::unique_ptr<LinkDataDouble> data_;
};

// The creator of the link type's data objects, each bound to a new LinkDouble.
HRESULT MakeLinkData(const CObjectTypeInfo* type, RefPtr<CKxBaseField>& data);
// The data double of a link object the factory handed out (null for another object).
LinkDataDouble* LinkData(IDispatch* link);

// A defect: IBug with its ID, and IBaseField.
class BugDouble : public kxtest::FakeRoot, public KxNotImplemented<IBug, IDispatchImpl<IBug>> {
 public:
  BEGIN_COM_MAP(BugDouble)
  COM_INTERFACE_ENTRY(IBug)
  COM_INTERFACE_ENTRY(IBaseField)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  HRESULT get_ID(VARIANT* id) override {
    if (!id) return E_POINTER;
    id->vt = VT_I4;
    id->lVal = bugId;
    return S_OK;
  }
  LONG bugId = 0;
};
CComPtr<BugDouble> MakeBug(LONG id);

// An object that is neither an entity nor a list.
class PlainObject : public kxtest::FakeRoot, public KxNotImplemented<IDispatch> {
 public:
  BEGIN_COM_MAP(PlainObject)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
};

// The defects' factory that Owner reaches: Item of a stored defect answers its double, any other id
// fails as for a deleted defect.
class BugFactoryDouble : public kxtest::FakeRoot, public KxNotImplemented<IBaseFactory, IDispatchImpl<IBaseFactory>> {
 public:
  BEGIN_COM_MAP(BugFactoryDouble)
  COM_INTERFACE_ENTRY(IBaseFactory)
  COM_INTERFACE_ENTRY2(IDispatch, IBaseFactory)
  END_COM_MAP()

  HRESULT get_Item(VARIANT id, IDispatch** item) override;
  std::map<LONG, CComPtr<BugDouble>> stored;
};

// The getter of factories by type name while a test runs: "BUG" (any case) answers the test's
// defects' factory, other names E_NOTIMPL.
extern CComPtr<BugFactoryDouble> g_bugFactory;
HRESULT FactoryByTypeName(const CRemApiLinkXPtr& link, const WCHAR* typeName, IDispatch** factory);

// Records the item events; OnAddingItem may be answered by the test.
class LinkEventsConnection : public fieldvalues::RecordingConnection {
 public:
  void Fire_OnAddItem(BSTR type, VARIANT item) override;
  std::vector<std::u16string> added;  // "<type>" per OnAddItem, with " <id>" of the link
};

// A cached requirement: records each notification (event and text) and answers `answer`.
class RequirementDouble : public CBase {
 public:
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) override;
  LONG answer = 0;
  std::vector<std::pair<LONG, std::u16string>> heard;
};

}  // namespace linktest
