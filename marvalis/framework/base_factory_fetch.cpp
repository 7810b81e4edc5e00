// CBaseFactory: the list cache lookup, and the list fetch and deletion of the simple-key kind.
#include "KxAPIOLELib_fwd.h"
#include "connection/project_data.h"
#include "connection/remapi_context.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "framework/base_factory.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

// A miss returns S_FALSE with a null list, also when the lookup succeeds but yields no list.
// Callers must compare with S_OK, since SUCCEEDED accepts a miss too.
HRESULT CBaseFactory::GetCachedList(const CBstr& filter, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  if (projectData_.IsNull()) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
  const CBstr key = CachedListKey(filter);
  LockGuard lock(*this);
  return projectData_->LookupCachedList(CacheConnection(), tableName_, key, list) == 0 && *list ? S_OK : S_FALSE;
}

// With prefix "P" and filter "F" the key is "P~~F"; an empty filter still leaves "P~~".
CBstr CBaseFactory::CachedListKey(const CBstr& filter) {
  CBstr key;
  GetCacheKeyPrefix(key);
  key += u"~~";
  key += filter;
  return key;
}

// Links without a context share connection number 0 in the list cache lookup.
ULONGLONG CBaseFactory::CacheConnection() const { return link_.Context() ? link_.Context()->Serial() : 0; }

// The callback receives a request that BuildFetchRequest has already begun, adds its own fields,
// makes the call and returns the reply text. Whatever it throws becomes an HRESULT here, so it
// needs no handler of its own.
HRESULT CBaseFactory::FetchFilteredList(CFactoryFetchContext& context,
                                        const std::function<CBstr(CFRec& request)>& send) {
  try {
    CFRec request;
    CGroupingMap groupingMap;
    // The same flag and map go on to ParseFetchReply, so the reply is read with the grouping its
    // request was built with.
    const bool grouping = BuildFetchRequest(context, FetchRange(), request, groupingMap);
    const CBstr reply = send(request);
    return ParseFetchReply(context, reply, grouping, groupingMap);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CBaseFactory::FetchSimpleKeyList(CFactoryFetchContext& context) {
  return FetchFilteredList(context, [&](CFRec& request) {
    request.AddItem(u"TABLE_NAME", tableName_.GetString());
    AddContextParams(context.filter ? *context.filter : CBstr(), request);
    CComBSTR answer;
    Global::ServerCalls(link_).GenericFRecCall(CComBSTR(u"GetSimpleKeyEntity"),
                                               CComBSTR(request.GetRecordString().GetString()), &answer);
    return KxBstrText(answer);
  });
}

// S_OK means the call went through, not that every id was deleted: callers must read deletedIds,
// which may be empty. If the call throws, both outputs keep their old values. Cached lists are not
// dropped here.
HRESULT CBaseFactory::DeleteSimpleKeyItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) {
  try {
    CFRec request;
    request.AddItem(u"TABLE_NAME", tableName_.GetString());
    request.AddItem(u"IDS", ids.GetString());
    AddDeleteParams(request);
    CComBSTR answer;
    Global::ServerCalls(link_).GenericFRecCall(CComBSTR(u"DeleteSimpleKeyEntity"),
                                               CComBSTR(request.GetRecordString().GetString()), &answer);
    record = KxBstrText(answer);
    deletedIds = DeletedIdsOf(record);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

CBstr CBaseFactory::DeletedIdsOf(const CBstr& reply) {
  CFRec record(reply);
  // Just the first record of the reply is read.
  const WCHAR* deleted = record.ReadRecord() == 1 ? record.GetValue(u"IDS") : nullptr;
  // Only the ids the server names are deleted; a reply without IDS deleted none.
  return deleted ? CBstr(deleted) : CBstr();
}
