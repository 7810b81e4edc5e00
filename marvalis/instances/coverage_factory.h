// The coverage factories: CCoverageFactory (the coverage of one covering entity: a test, a
// business-process test or a test instance) and CReqCoverageFactory (the coverage of one
// requirement) share every body on their pair base CBaseCoverageFactory (table "REQ_COVER", type
// 34); they differ in the request that names their owner, which the requirements install
// (SetCoverageRequestBuilder, SetReqCoverageRequestBuilder).
//
// A coverage factory belongs to the entity that bound it (InitializeFactory, through the coverable
// part, coverable.h). It lists the owner's coverage ("GetCoverage"), makes new coverage entities
// that are not on the server yet (AddItem of Null, no server call) and removes coverage
// ("RemoveReqCover"), after which it tells the cached requirements and tests their new coverage
// counts (event 11) and finally the owner requirement its own.
//
// Its entities' data objects are made by the data creator registered for the coverage type (34,
// the data class CKxBaseCoverageEntity, entity_data_creators.h), which hands each one bound to its
// COM object; until the requirements register it, Item answers "CKxBaseCoverageEntity is not
// available.", and a data object without its COM object "CCoverageEntity is not available.".
//
// Locks: AddItem runs under the factory's lock as a whole; InitNewItem reads the owner key under
// it and hands it to the entity after leaving it; the fetch runs under the lock NewList holds;
// the deletion and its count notifications run without it (RemoveItem calls them so), and each
// notification collects its receiver under the project data's lock and calls it after leaving it.
#pragma once

#include "framework/base_factory.h"
#include "framework/owner_bound_factory.h"
#include "kx/comutil.h"
#include "runtime/strings/cbstr.h"

class CFactoryComPart;

// The request of a coverage factory's list fetch: the filter request of the factory for the
// filter text, the field names and the limit, followed by the attributes that name the factory's
// owner. Returns the grouping flag; may raise.
typedef bool (*CoverageRequestBuilder)(CBaseFactory& factory, const CBstr& filter, const CBstr& fieldNames,
                                       LONG limit, CFRec& request, CGroupingMap& groupingMap);

namespace Global {

// Install the request of the covering entities' and of the requirements' coverage factories (null
// removes it); each returns the one installed before. Until one is installed the fetch of its
// class answers "The coverage request of the REQ_COVER factory is not available.".
CoverageRequestBuilder SetCoverageRequestBuilder(CoverageRequestBuilder builder);
CoverageRequestBuilder SetReqCoverageRequestBuilder(CoverageRequestBuilder builder);

}  // namespace Global

// What the pair base gives both classes besides the owner-bound part: AddItem, the fetch's owner
// request, the deletion's count notifications and the new entities' owner key.
class CCoverageFactoryPart {
 public:
  // factory, com: the factory's data part and COM part; coverage: its owner-bound part (all
  // outlive this part); ofRequirement: the requirements' class.
  CCoverageFactoryPart(CBaseFactory& factory, CFactoryComPart& com, KxOwnerBoundFactoryPart& coverage,
                       bool ofRequirement)
      : factory_(factory), com_(com), coverage_(coverage), ofRequirement_(ofRequirement) {}
  CCoverageFactoryPart(const CCoverageFactoryPart&) = delete;
  CCoverageFactoryPart& operator=(const CCoverageFactoryPart&) = delete;

  // Under the factory's lock: the add permission on REQ_COVER first (its refusal answered before
  // the out pointer is looked at), E_POINTER, the dropped lists, E_INVALIDARG for an empty item data
  // (also by reference), 0x80040503 "Invalid object has been passed." for anything but Null; then
  // the new entity offered to OnAddingItem (1800 when refused). No server call, no OnAddItem.
  HRESULT AddItem(VARIANT itemData, IDispatch** item);

  // ---- the factory services the pair fills ----
  // The row's fetch ("GetCoverage" with BASELINE_ID of a baselined owner key) after the class's
  // request with the coverage's registered fetch range (30); the reply read as the factory's list
  // reply.
  HRESULT FetchList(CFactoryFetchContext& context);
  // The row's deletion ("RemoveReqCover" with IDS); the ids given are handed back as deleted (the
  // cached entities go), `record` is the reply. The counts of the reply's records after the first
  // reach the cached requirement (REQID, COVER_COUNT; type 7) or test (TESTID, TEST_COVER_COUNT;
  // type 10) keyed by the owner key with that number and type, the first negative answer ending the
  // call with it; then the first record's COVER_COUNT reaches the requirement of the owner key,
  // whose answer is returned (S_FALSE when none is cached under it: a test's coverage).
  HRESULT DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record);
  // Hands the new entity the owner key text as VT_BSTR (the id given is not used).
  HRESULT InitNewItem(CKxBaseField* entity, const CRemApiLinkXPtr& link);

 private:
  CBaseFactory& factory_;
  CFactoryComPart& com_;
  KxOwnerBoundFactoryPart& coverage_;
  bool ofRequirement_;
};

// The pair base over a class's skeleton (instances_rows_root_classes.h), on the class's owner-bound
// row (factory_facts.txt).
template <class TSkeleton>
class CBaseCoverageFactory : public KxOwnerBoundFactory<typename KxSkeletonClass<TSkeleton>::type, TSkeleton> {
 public:
  // The text search of the coverage, limited by its registered fetch range; a member of the
  // class, not offered through ISearchableFactory.
  HRESULT Search(BSTR query, IDispatch* options, IList** list) { return this->KxImpl().Search(query, options, list); }

  HRESULT AddItem(VARIANT itemData, IDispatch** item) override { return coverage_.AddItem(itemData, item); }

  HRESULT FetchList(CFactoryFetchContext& context) override { return coverage_.FetchList(context); }
  HRESULT DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) override {
    return coverage_.DeleteItems(ids, deletedIds, record);
  }
  HRESULT InitNewItem(CKxBaseField* entity, const VARIANT&, const CRemApiLinkXPtr& link) override {
    return coverage_.InitNewItem(entity, link);
  }

 protected:
  explicit CBaseCoverageFactory(bool ofRequirement) : coverage_(*this, this->KxImpl(), this->owner_, ofRequirement) {}

  CCoverageFactoryPart coverage_;
};
