// A recording asset worker for the asset-service tests: each call is kept with what it was given
// (the part and its entity type at the call, the entity key, the new-entity flag, the owner, the
// link, the output slot and the member's own arguments) and answers as scripted.
#pragma once

#include <new>
#include <string>
#include <vector>

#include "instances/assets/asset_parts.h"
#include "instances/assets/asset_workers.h"
#include "instances/assets/contains_asset_relations.h"
#include "kx/bstr.h"
#include "kx/comutil.h"
#include "runtime/errors/make_error.h"
#include "support/string_text.h"

namespace assettest {

enum class PartKind { kAssets, kRepositoryItems, kRelations, kContains };

// One call that reached the worker, with what it was given.
struct WorkerCall {
  std::string member;
  PartKind part = PartKind::kAssets;
  const void* partAddress = nullptr;
  std::u16string partType;          // the part's entity type at the call (container type for kContains)
  std::u16string containedType;     // kContains only
  VARTYPE keyType = VT_EMPTY;
  std::u16string key;
  bool isNew = false;
  IBaseField* owner = nullptr;
  const CRemApiLinkXPtr* link = nullptr;
  const void* out = nullptr;
  bool columnNull = true;           // the dependencies column of GetUsing, GetUsedBy, ContainsBrokenRelation
  UINT columnLength = 0;
  std::u16string condition;         // Download
  LONG filterMask = 0;
  const void* target = reinterpret_cast<const void*>(1);
  VARTYPE idsType = VT_EMPTY;       // ContainsUsedBy
  LONG ids = 0;
};

class RecordingWorkers final : public IAssetWorkers {
 public:
  HRESULT GetUserAssetFactory(CSupportAssets& part, const VARIANT& key, bool isNew, IDispatch** factory,
                              IBaseField* owner, const CRemApiLinkXPtr& link) override {
    WorkerCall call = Begin("GetUserAssetFactory", PartKind::kAssets, &part, part.EntityType(), key, isNew);
    call.out = factory;
    call.owner = owner;
    call.link = &link;
    return End(std::move(call));
  }
  HRESULT GetAssetRepositoryItemFactory(CSupportAssetRepositoryItems& part, const VARIANT& key, bool isNew,
                                        IDispatch** factory, const CRemApiLinkXPtr& link) override {
    WorkerCall call =
        Begin("GetAssetRepositoryItemFactory", PartKind::kRepositoryItems, &part, part.entityType, key, isNew);
    call.out = factory;
    call.link = &link;
    return End(std::move(call));
  }
  HRESULT GetAssetRelationFactory(CSupportAssetRelations& part, const VARIANT& key, bool isNew, IDispatch** factory,
                                  const CRemApiLinkXPtr& link) override {
    WorkerCall call = Begin("GetAssetRelationFactory", PartKind::kRelations, &part, part.entityType, key, isNew);
    call.out = factory;
    call.link = &link;
    return End(std::move(call));
  }
  HRESULT Download(CSupportAssetRelations& part, BSTR condition, LONG filterMask, BSTR* downloadInfo,
                   const CRemApiLinkXPtr& link, void* target, const VARIANT& key) override {
    // The download takes no new-entity flag: recorded as false.
    WorkerCall call = Begin("Download", PartKind::kRelations, &part, part.entityType, key, false);
    call.condition = condition ? std::u16string(condition) : u"<null>";
    call.filterMask = filterMask;
    call.out = downloadInfo;
    call.link = &link;
    call.target = target;
    return End(std::move(call));
  }
  HRESULT GetUsing(CSupportAssetRelations& part, const BSTR column, bool isNew, IList** list, IBaseField* owner,
                   const VARIANT& key) override {
    return Listed("GetUsing", part, column, isNew, list, owner, key);
  }
  HRESULT GetUsedBy(CSupportAssetRelations& part, const BSTR column, bool isNew, IList** list, IBaseField* owner,
                    const VARIANT& key) override {
    return Listed("GetUsedBy", part, column, isNew, list, owner, key);
  }
  HRESULT ContainsBrokenRelation(CSupportAssetRelations& part, const BSTR column, bool isNew, VARIANT_BOOL* broken,
                                 IBaseField* owner, const CRemApiLinkXPtr& link, const VARIANT& key) override {
    WorkerCall call = Begin("ContainsBrokenRelation", PartKind::kRelations, &part, part.entityType, key, isNew);
    Column(call, column);
    call.out = broken;
    call.owner = owner;
    call.link = &link;
    return End(std::move(call));
  }
  HRESULT ContainsUsedBy(CContainsSupportAssetRelations& part, const VARIANT& ids, VARIANT_BOOL* result,
                         const CRemApiLinkXPtr& link) override {
    WorkerCall call;
    call.member = "ContainsUsedBy";
    call.part = PartKind::kContains;
    call.partAddress = &part;
    call.partType = kxtest::Text(part.ContainerType());
    call.containedType = kxtest::Text(part.ContainedType());
    call.idsType = ids.vt;
    call.ids = ids.vt == VT_I4 ? ids.lVal : 0;
    call.out = result;
    call.link = &link;
    return End(std::move(call));
  }

  // What each call answers; with a text, that text is set as error information first.
  HRESULT answer = S_FALSE;
  const char16_t* errorText = nullptr;
  bool throws = false;  // out of memory in the worker
  std::vector<WorkerCall> calls;

 private:
  WorkerCall Begin(const char* member, PartKind kind, const void* part, const CBstr& type, const VARIANT& key,
                   bool isNew) {
    WorkerCall call;
    call.member = member;
    call.part = kind;
    call.partAddress = part;
    call.partType = kxtest::Text(type);
    call.keyType = key.vt;
    if (key.vt == VT_BSTR) call.key = key.bstrVal ? std::u16string(key.bstrVal) : u"<null>";
    call.isNew = isNew;
    return call;
  }
  static void Column(WorkerCall& call, const BSTR column) {
    call.columnNull = column == nullptr;
    call.columnLength = column ? SysStringLen(column) : 0;
  }
  HRESULT Listed(const char* member, CSupportAssetRelations& part, const BSTR column, bool isNew, IList** list,
                 IBaseField* owner, const VARIANT& key) {
    WorkerCall call = Begin(member, PartKind::kRelations, &part, part.entityType, key, isNew);
    Column(call, column);
    call.out = list;
    call.owner = owner;
    return End(std::move(call));
  }
  HRESULT End(WorkerCall call) {
    calls.push_back(std::move(call));
    if (throws) throw std::bad_alloc();
    if (errorText) return Global::MakeError(answer, errorText, GUID_NULL, GUID_NULL);
    return answer;
  }
};

}  // namespace assettest
