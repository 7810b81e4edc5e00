// CBaseFactory: the list road. A filter text becomes the list request, the list reply becomes ids,
// in-filter flags and records stored ahead in the data cache; the id query runs a fetch under the
// factory's lock and tells the listed entities and the other tables' factories afterwards.
#include <memory>

#include "KxAPIOLELib_fwd.h"
#include "connection/project_data.h"
#include "connection/remapi_context.h"
#include "connection/server_link.h"
#include "framework/base_factory.h"
#include "framework/list_filter.h"
#include "metadata/grouping/grouping_item.h"
#include "metadata/grouping/grouping_reply_target.h"
#include "metadata/list_filter_marks.h"
#include "runtime/containers/plain_list_maker.h"
#include "kx/comerror.h"
#include "kx/safearray.h"
#include "runtime/log/log_record.h"
#include "runtime/records/cfrec.h"
#include "runtime/values/variant_vector.h"

namespace {

constexpr LONG kRefreshEvent = 13;

}  // namespace

// ---- the request ----

bool CBaseFactory::BuildFilterRequest(const CBstr& filterText, const CBstr& fieldNames, LONG limit, CFRec& request,
                                      CGroupingMap& groupingMap) {
  // The text is parsed once here and the work is left to the other overload, so a filter text and
  // a ready CListFilterRequest give the same request.
  return BuildFilterRequest(ReadListFilterRequest(filterText), fieldNames, limit, request, groupingMap);
}

// Answers whether the filter asks for grouping. The reply has to be parsed with that same answer
// and with the groupingMap filled here.
bool CBaseFactory::BuildFilterRequest(const CListFilterRequest& filter, const CBstr& fieldNames, LONG limit,
                                      CFRec& request, CGroupingMap& groupingMap) {
  if (filter.grouping) {
    request.AddItem(u"GROUPING", filter.groupingSpec.GetString());
    // Fields are numbered from 0 in the filter's order: A and B become groupingMap[0] and
    // groupingMap[1]. Other entries already in the map stay, so it should come in empty.
    LONG index = 0;
    for (const CBstr& field : filter.groupingFields) groupingMap[index++] = field;
  }
  if (filter.hasFetchLimit) request.AddItem(u"FETCH_LIMIT", filter.fetchLimit.GetString());
  // A limit in the filter overrides the caller's: 50 passed in and 10 in the filter sends LIMIT
  // 10. LIMIT is written only together with FIELDS, so without field names neither value is sent.
  if (filter.hasLimit) limit = filter.limit;
  request.AddItem(u"IDS", filter.ids.GetString());
  if (!fieldNames.IsEmpty()) {
    request.AddItem(u"FIELDS", fieldNames.GetString());
    request.AddLong(u"LIMIT", limit);
  }
  return filter.grouping;
}

bool CBaseFactory::BuildFetchRequest(const CFactoryFetchContext& context, LONG limit, CFRec& request,
                                     CGroupingMap& groupingMap) {
  const CBstr fieldNames = context.fieldNames ? *context.fieldNames : CBstr();
  // A ready request wins, and the filter text is then not read. Null text pointers count as empty
  // texts.
  if (context.request) return BuildFilterRequest(*context.request, fieldNames, limit, request, groupingMap);
  return BuildFilterRequest(context.filter ? *context.filter : CBstr(), fieldNames, limit, request, groupingMap);
}

// ---- the reply ----

HRESULT CBaseFactory::ParseListReply(CFactoryReplyContext& context) {
  // The reply text and the id vector are required; the optional outputs are tested before use.
  // Results are appended to what the vectors hold, and those read before a failure stay there.
  if (!context.reply || !context.ids) return E_POINTER;
  try {
    CComPtr<IList> groups;
    std::shared_ptr<CGroupingFetchItems> groupItems;
    // A non-null groups list is what later marks the request as grouped, both in the walk and when
    // the list is cached.
    if (context.grouping) {
      HRESULT hr = Global::CreatePlainList(&groups);
      if (FAILED(hr)) return hr;
      groupItems = Global::GroupingFetchItemsOf(context.groupingContext);
    }
    LONG position = 1;
    CFRec records(*context.reply);
    bool firstId = true;
    bool haveTotal = false;
    LONG total = 0;
    bool current = records.ReadRecord() == 1;
    while (current) {
      const bool hasId = records.IsAttribute(u"ID");
      // Tested before the id, so that a record of another table that also carries an ID does not
      // land among this table's ids.
      const bool other = IsOtherTable(records);
      if (other) {
        context.otherTableRecords.push_back(records.GetRecordString());
      } else if (hasId) {
        const LONG id = records.GetLongValue(u"ID");
        context.ids->push_back(_variant_t(id));
        // One flag is pushed per id, so the two vectors run in step when they start at equal
        // length. The presence of the attribute decides, not its value.
        if (context.inFilter) context.inFilter->push_back(!records.IsAttribute(u"NOT_IN_FILTER"));
        // Field values go to the data cache under the id's key; a record with missing or empty
        // FIELDS leaves the cache as it is.
        const WCHAR* fields = records.GetValue(u"FIELDS");
        if (fields && *fields && !projectData_.IsNull()) {
          CBstr key;
          HRESULT hr = IdToKey(_variant_t(id), key);
          if (FAILED(hr)) return hr;
          projectData_->PutCachedData(tableName_, key, CBstr(fields));
        }
        // The total is taken from the first id record of this table alone. With 250 there and
        // three ids in the reply, the total is 250; the same attribute on a later record is
        // ignored.
        if (firstId && records.IsAttribute(u"TOTAL_RESULTS_COUNT")) {
          haveTotal = true;
          total = records.GetLongValue(u"TOTAL_RESULTS_COUNT");
        }
        firstId = false;
      } else if (groups) {
        // A top-level group: it reads its sub-groups' records and stops on the first record
        // that is not its own, which the walk here takes next.
        CComPtr<CGroupingItem> group;
        HRESULT hr = KxCreate<CGroupingItem>(&group);
        if (FAILED(hr)) return hr;
        current = group->LoadFromReply(records, context.groupingMap, 0, nullptr, position, groupItems);
        // A plain VARIANT neither counts nor releases the object; group holds the reference until
        // Add has returned.
        VARIANT entry;
        entry.vt = VT_DISPATCH;
        entry.pdispVal = static_cast<IGroupingItem*>(group);
        hr = groups->Add(entry);
        if (FAILED(hr)) return hr;
        // LoadFromReply has already moved on to the next record, so the ReadRecord at the end of
        // the loop would lose one.
        continue;
      }
      // A grouping record in the reply of a request without grouping is skipped.
      current = records.ReadRecord() == 1;
    }
    if (groups) {
      // The prefix keeps the group list apart from an id list of the same filter: filter X is
      // stored as GROUPINGX. This comes after the walk, so a reply that fails halfway caches no
      // group list.
      CBstr key(u"GROUPING");
      if (context.filter) key += *context.filter;
      HRESULT hr = PutCachedList(key, groups);
      if (FAILED(hr)) return hr;
    }
    if (context.owner) *context.owner = context.factory;
    // Written only after the whole reply was read; without a total in the reply the caller's value
    // is left unchanged.
    if (haveTotal && context.fetch && context.fetch->totalCount) *context.fetch->totalCount = total;
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CBaseFactory::ParseFetchReply(CFactoryFetchContext& fetch, const CBstr& reply, bool grouping,
                                      const CGroupingMap& groupingMap) {
  // The factory's own IBaseFactory, not counted: the COM object answers it while it exists.
  IBaseFactory* self = nullptr;
  if (SUCCEEDED(QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&self))) && self) self->Release();
  std::vector<_variant_t> scratch;
  CFactoryReplyContext context;
  context.filter = fetch.filter;
  context.reply = std::addressof(reply);
  context.factory = self;
  context.grouping = grouping;
  context.groupingMap = groupingMap;
  // ParseListReply insists on an id vector, so a caller who wants no ids gets a local one that is
  // thrown away.
  context.ids = fetch.ids ? fetch.ids : &scratch;
  context.inFilter = fetch.inFilter;
  context.owner = fetch.owner;
  context.groupingContext = fetch.grouping;
  context.fetch = &fetch;
  const HRESULT hr = ParseListReply(context);
  // Done before the result is looked at, so records collected ahead of a failure are handed back
  // too.
  for (CBstr& record : context.otherTableRecords) fetch.otherTableRecords.push_back(std::move(record));
  return hr;
}

// ---- the id query ----

HRESULT CBaseFactory::QueryIds(const CBstr& filterText, VARIANT* ids, std::vector<bool>* inFilter, LONG* totalCount,
                               IUnknown* grouping) {
  if (!ids) return E_POINTER;
  // Answers S_FALSE, a success code, without a fetch; ids and totalCount are not touched.
  if (filterText.Compare(kEmptyFilter) == 0) return 1;
  if (projectData_.IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);

  // Both outlive the locked block because the notifications below need them. The filter and
  // fieldNames pointers put into fetch end with that block, so afterwards only its own
  // otherTableRecords may be read.
  std::vector<_variant_t> found;
  CFactoryFetchContext fetch;
  HRESULT result;
  {
    LockGuard lock(*this);
    // Must come before the fetch: reading the reply stores fresh field values, which a later
    // invalidation would drop again.
    projectData_->InvalidateCaches(CacheConnection(), tableName_,
                                   CProjectCaches::kInvalidateLists | CProjectCaches::kInvalidateData);
    const CBstr filter = filterText.CompareNoCase(u"[Filter]") == 0 ? CBstr() : filterText;
    CBstr fieldNames;
    GetFieldNamesText(fieldNames);
    fetch.filter = std::addressof(filter);
    fetch.fieldNames = std::addressof(fieldNames);
    fetch.ids = &found;
    fetch.inFilter = inFilter;
    fetch.grouping = grouping;
    fetch.totalCount = totalCount;
    result = FetchList(fetch);
    if (FAILED(result)) return result;
    // With no ids found the call succeeds and leaves *ids as it came, so the caller has to
    // initialise it.
    if (!found.empty()) {
      VARIANT made;
      VariantInit(&made);
      const HRESULT hr = Global::MakeVariantVector(found.data(), found.size(), made);
      if (FAILED(hr)) return hr;
      // The old value is released only once the new array exists, so a failure above leaves the
      // caller's value intact.
      VariantClear(ids);
      *ids = made;
    }
  }
  // Outside the factory's lock: the entities take their own lock on this event and may call the
  // factory, and another factory parses the forwarded records under its lock.
  for (const _variant_t& id : found) {
    CBstr key;
    // An id without a key is passed over and the remaining ones are still announced.
    if (FAILED(IdToKey(id, key))) continue;
    CBstr data(u"0");
    projectData_->NotifySubscribers(entityType_, key, kRefreshEvent, data, &link_);
  }
  // A failed forward is logged but does not change the answer, since the ids are already with the
  // caller.
  const HRESULT forwarded = ForwardOtherTableRecords(fetch.otherTableRecords);
  if (FAILED(forwarded)) {
    CLogRecord record("CBaseFactory::QueryIds", true, true, false, this, g_pLogMQ);
    record.AddError(forwarded, u"Records of another table were not passed on.");
  }
  return result;
}

// ---- the cached lists ----

HRESULT CBaseFactory::PutCachedList(const CBstr& filter, IList* list) {
  if (!list) return E_POINTER;
  if (projectData_.IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
  const CBstr key = CachedListKey(filter);
  LockGuard lock(*this);
  projectData_->PutCachedList(list, CacheConnection(), tableName_, key);
  return S_OK;
}

// kEmptyFilter, in either letter case, stands for the whole table: the common key prefix is passed
// with 1. Another filter gives its own list key with 0. Without project data there is nothing to
// remove, which counts as success.
HRESULT CBaseFactory::RemoveCachedLists(const CBstr& filter) {
  if (projectData_.IsNull()) return S_OK;
  const bool all = filter.CompareNoCase(kEmptyFilter) == 0;
  CBstr key;
  if (all) {
    GetCacheKeyPrefix(key);
  } else {
    key = CachedListKey(filter);
  }
  // RemoveItems calls in here with the lock already held on the same thread, so the lock has to be
  // re-entrant.
  LockGuard lock(*this);
  projectData_->RemoveCachedLists(key, CacheConnection(), tableName_, all ? 1 : 0);
  return S_OK;
}
