// The step factories of a test run: CStepFactory (an ordinary run) and CBPStepFactory (a
// business-process run) share every body on their pair base CBaseStepFactory (table "STEP", type
// 9); they differ only in the fetch limit (GetFetchLimit).
//
// A step factory belongs to one run, whose numeric id it keeps (-1 while bound to none: the
// connection's own step factory). It lists the run's steps ("GetStepValue"), creates one step on
// the server ("PostStep", AddItem) and deletes steps ("DeleteStep"). A step list reply may carry
// the records of the run's test (a record holding TEST): those go to the test factory's internal
// face, as the design-step factory does with the same pair of members (related_test_records.h).
//
// Its steps' data objects are made by the data creator registered for the step type (9, the data
// class CKxBaseStep, entity_data_creators.h), which hands each one bound to its step COM object;
// until the test lab registers it, Item answers "CKxBaseStep is not available.", and a data object
// that comes without its COM object "CStep is not available.".
//
// Locks: the run id is read and written under the factory's lock (InitializeForRun, the event of a
// new run key, AddItem, the fetch and the deletion); a new step's run id is read under it and
// handed to the step after leaving it (an entity's lock is never taken under its factory's).
#pragma once

#include "framework/base_factory.h"
#include "framework/owner_bound_factory.h"
#include "instances/related_test_records.h"
#include "kx/comutil.h"
#include "runtime/strings/cbstr.h"

class CFactoryComPart;

// What the pair base gives both classes besides the owner-bound part: the run binding, the run's
// new key and AddItem.
class CStepFactoryPart {
 public:
  // factory, com: the factory's data part and COM part; steps: its owner-bound part (all outlive
  // this part).
  CStepFactoryPart(CBaseFactory& factory, CFactoryComPart& com, KxOwnerBoundFactoryPart& steps)
      : factory_(factory), com_(com), steps_(steps) {}
  CStepFactoryPart(const CStepFactoryPart&) = delete;
  CStepFactoryPart& operator=(const CStepFactoryPart&) = delete;

  // The factory's own initialisation with the row's owner type (the run), the key, the flag and
  // the link; on success the run id is set under the factory's lock: the key's value (VT_I4) or the
  // number of the key's text read as an extensible id (-1 for a text that is none). A failure is
  // answered and the run id kept.
  HRESULT InitializeForRun(const CRemApiLinkXPtr& link, bool ownerVirtual, const VARIANT& runKey);
  // The run's new key text (event 9): its id's number when it is an extensible id, its value when
  // it is a plain decimal number, else -1. The caller holds the factory's lock.
  void SetRunKey(const CBstr& key);
  // The run id, read under the factory's lock.
  LONG RunId() const { return steps_.OwnerId(); }

  // See step_add_item.cpp.
  HRESULT AddItem(VARIANT itemData, IDispatch** item);
  // Hands the new step the run id as VT_I4.
  HRESULT InitNewItem(CKxBaseField* entity, const CRemApiLinkXPtr& link);

 private:
  // AddItem's steps after the announcement: the request of an array or a text, its post, and the
  // new step handed out.
  HRESULT PostStep(const VARIANT& data, LONG runId, IDispatch** item);

  CBaseFactory& factory_;
  CFactoryComPart& com_;
  KxOwnerBoundFactoryPart& steps_;
};

// The pair base over a class's skeleton (instances_rows_root_classes.h), on the class's owner-bound
// row (factory_facts.txt); the business-process run's class gives its own fetch limit
// (GetFetchLimit).
template <class TSkeleton>
class CBaseStepFactory
    : public KxOwnerBoundFactory<typename KxSkeletonClass<TSkeleton>::type, KxRelatedTestRecords<TSkeleton>> {
  using Base = KxOwnerBoundFactory<typename KxSkeletonClass<TSkeleton>::type, KxRelatedTestRecords<TSkeleton>>;

 public:
  HRESULT InitializeForRun(const CRemApiLinkXPtr& link, bool ownerVirtual, const VARIANT& runKey) {
    return step_.InitializeForRun(link, ownerVirtual, runKey);
  }
  LONG RunId() const { return step_.RunId(); }

  HRESULT AddItem(VARIANT itemData, IDispatch** item) override { return step_.AddItem(itemData, item); }
  // The id given is not used.
  HRESULT InitNewItem(CKxBaseField* entity, const VARIANT&, const CRemApiLinkXPtr& link) override {
    return step_.InitNewItem(entity, link);
  }
  // Event 9 gives the run its new key before the generic handling re-keys the factory.
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) override {
    CBaseFactory::LockGuard lock(*this);
    if (payload.event == kRunKeyChanged) step_.SetRunKey(payload.text);
    return Base::OnNotify(payload, link);
  }

 protected:
  static constexpr LONG kRunKeyChanged = 9;

  CBaseStepFactory() : step_(*this, this->KxImpl(), this->owner_) {}

  CStepFactoryPart step_;
};
