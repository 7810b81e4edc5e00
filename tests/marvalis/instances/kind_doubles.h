// Doubles of what the step and coverage factories reach before the test lab and the requirements
// are built: the data objects of a step (its new-item initialisation records the run id it was
// given) and of a coverage entity (it records the owner key), each bound to an item COM object by
// the creator registered for its type code; the test factory with its internal face, whose
// ReadReply records each record and whether a probe found the caller's factory lock free; the
// requirement factory that GetRequirementFromVariant reaches; and a coverage request builder that
// adds one owner item after the filter request.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "connection/factory_binding.h"
#include "connection/factory_internal.h"
#include "connection/test_factory_internal.h"
#include "framework/kx_base_field.h"
#include "framework_seams_doubles.h"
#include "idlgen/not_implemented.h"
#include "instances_factories.h"
#include "kx/dispatch/dispatch_impl.h"
#include "support/fake_object.h"

class CFRec;

namespace kindtest {

// The data object of a step or a coverage entity: its new-item initialisation records what it was
// given (the step's run id, the coverage entity's owner key) as text with its VARIANT type.
class ItemDataDouble : public CKxBaseField {
 public:
  explicit ItemDataDouble(const CObjectTypeInfo* type) : CKxBaseField(type) {}
  HRESULT InitNewItem(const VARIANT& given, const CRemApiLinkXPtr& link) override;
  // The tests post no item.
  HRESULT _DoPost_(const CBstr&, CBstr&, const CRemApiLinkXPtr&, LONG) override { return E_NOTIMPL; }

  VARTYPE givenType = VT_EMPTY;
  std::u16string given;  // the text of the VARIANT InitNewItem was given
};

// The item's COM object: IBaseField (its ID is the data object's) and IDispatch.
class ItemDouble : public kxtest::FakeRoot, public KxNotImplemented<IBaseField, IDispatchImpl<IBaseField>> {
 public:
  BEGIN_COM_MAP(ItemDouble)
  COM_INTERFACE_ENTRY(IBaseField)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  HRESULT get_ID(VARIANT* id) override { return data_->get_ID(id); }
  void FinalRelease() {
    if (data_) data_->BeginLastRelease();
  }
  void Bind(const CObjectTypeInfo* type) {
    data_ = std::make_unique<ItemDataDouble>(type);
    data_->SetControllingUnknown(GetUnknown());
  }
  ItemDataDouble& Data() { return *data_; }

 private:
  std::unique_ptr<ItemDataDouble> data_;
};

// The creator registered for the step and the coverage type codes: each call makes a new item
// double and counts it.
HRESULT MakeItemData(const CObjectTypeInfo* type, RefPtr<CKxBaseField>& data);
extern std::atomic<int> g_itemsMade;
// The data double behind an item a factory handed out (null for another object).
ItemDataDouble* ItemData(IDispatch* item);

// The test factory of the link: its internal face reads the records handed to it.
class TestFactoryDouble : public kxtest::FakeRoot,
                          public KxNotImplemented<IDispatch>,
                          public IKxFactoryLinkBinding,
                          public ITestFactoryInternal,
                          public IBaseFactoryInternal {
 public:
  BEGIN_COM_MAP(TestFactoryDouble)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(IKxFactoryLinkBinding)
  COM_INTERFACE_ENTRY(ITestFactoryInternal)
  COM_INTERFACE_ENTRY(IBaseFactoryInternal)
  END_COM_MAP()

  HRESULT BindToLink(const CRemApiLinkXPtr&) override { return S_OK; }
  HRESULT SetFieldType(const CObjectTypeInfo*) override { return S_OK; }
  HRESULT InitializeAsChildFactory(LONG, const VARIANT&, VARIANT_BOOL, const CRemApiLinkXPtr&) override {
    return E_NOTIMPL;
  }
  HRESULT ReadReply(const CBstr& record) override;
  HRESULT InitializeFactory(LONG, const VARIANT&, VARIANT_BOOL, const CRemApiLinkXPtr&) override { return E_NOTIMPL; }
  HRESULT ReadListReply(const CBstr&) override { return E_NOTIMPL; }
  HRESULT ListFromReply(const CBstr&, const CBstr&, VARIANT*) override { return E_NOTIMPL; }

  struct Read {
    std::u16string record;
    bool lockFree;  // what the probe answered
  };
  std::mutex lock;
  std::vector<Read> reads;
};

// The creator registered for the test factory class while a test runs; the made double is
// g_tests. The probe (none: taken as free) tells whether the factory under test can be locked.
HRESULT MakeTestFactory(IDispatch** factory);
extern CComPtr<TestFactoryDouble> g_tests;
extern std::function<bool()> g_lockProbe;

// A requirement, as GetRequirementFromVariant hands it out.
class RequirementDouble : public kxtest::FakeRoot, public KxNotImplemented<IDispatch> {
 public:
  BEGIN_COM_MAP(RequirementDouble)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  LONG id = 0;
};

// The requirement factory of the link: Item of a VT_I4 id records the id and answers a new
// requirement of that id.
class RequirementFactoryDouble : public kxtest::FakeRoot,
                                 public KxNotImplemented<IBaseFactory, IDispatchImpl<IBaseFactory>>,
                                 public IKxFactoryLinkBinding {
 public:
  BEGIN_COM_MAP(RequirementFactoryDouble)
  COM_INTERFACE_ENTRY(IBaseFactory)
  COM_INTERFACE_ENTRY2(IDispatch, IBaseFactory)
  COM_INTERFACE_ENTRY(IKxFactoryLinkBinding)
  END_COM_MAP()

  HRESULT BindToLink(const CRemApiLinkXPtr&) override { return S_OK; }
  HRESULT SetFieldType(const CObjectTypeInfo*) override { return S_OK; }
  HRESULT get_Item(VARIANT id, IDispatch** item) override;
  std::vector<LONG> asked;
};
HRESULT MakeRequirementFactory(IDispatch** factory);
extern CComPtr<RequirementFactoryDouble> g_requirements;

// A cached entity told its counts: each notification is written to the shared log as
// "<name> <event> <text>", and answered with `answer`.
class CountSubscriber : public CBase {
 public:
  CountSubscriber(std::vector<std::u16string>& log, std::u16string name) : log_(log), name_(std::move(name)) {}
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) override;
  LONG answer = 0;
  // Runs inside each notification (on the notifying thread).
  std::function<void()> during;

 private:
  std::vector<std::u16string>& log_;
  std::u16string name_;
};

// The coverage request of the requirements: the filter request, then OWNER_ITEM with the owner key.
bool BuildCoverageRequest(CBaseFactory& factory, const CBstr& filter, const CBstr& fieldNames, LONG limit,
                          CFRec& request, CGroupingMap& groupingMap);

}  // namespace kindtest
