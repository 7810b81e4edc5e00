/*
 * Builds each request as a CFRec record, sends it through the link by the one helper Call, and
 * turns the text reply into items or a list of deleted ids. FetchList leaves the filter part and
 * the parsing to the base class and adds only the table name, while DeleteItems reads its reply
 * here. Both turn a _com_error into an HRESULT, so that exception does not leave them. Created
 * entities stay referenced in made_ until the factory is destroyed.
 */
#include "test_factory.h"

#include <thread>


#include "connection/server_link_calls.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "runtime/records/cfrec.h"

namespace kxtest {

namespace {

CBstr Call(const WCHAR* function, const CBstr& request, const CRemApiLinkXPtr& link) {
  CComBSTR answer;
  Global::ServerCalls(link).GenericFRecCall(CComBSTR(function), CComBSTR(request.GetString()), &answer);
  // An answer without text has a null data pointer, so an empty literal takes its place.
  return CBstr(answer.View().data() ? answer.View().data() : u"", static_cast<int>(answer.Length()));
}

}  // namespace

TestFactoryData::TestFactoryData(const CObjectTypeInfo* type) : CBaseFactory(type->entityType_, type->tableName_.GetString()) {
  InitializeCriticalSection(&lock_);
  SetTypeDescriptor(type);
}

TestFactoryData::~TestFactoryData() { DeleteCriticalSection(&lock_); }

HRESULT TestFactoryData::CreateItemData(RefPtr<CKxBaseField>& entity) {
  CComPtr<SimpleKeyEntity> made = MakeSimpleKeyEntity(TypeDescriptor());
  made_.push_back(made);
  entity = MakeComRefPtr<CKxBaseField>(&made->Data());
  return S_OK;
}

HRESULT TestFactoryData::FetchList(CFactoryFetchContext& context) {
  try {
    CFRec request;
    CGroupingMap groupingMap;
    const bool grouping = BuildFetchRequest(context, FetchRange(), request, groupingMap);
    request.AddItem(u"TABLE_NAME", TableName().GetString());
    const CBstr reply = Call(u"GetSimpleKeyEntity", request.GetRecordString(), Link());
    return ParseFetchReply(context, reply, grouping, groupingMap);
  } catch (const _com_error& error) {
    return MakeKxErrorFromComError(error);
  }
}

HRESULT TestFactoryData::get_Item(const VARIANT& id, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  RefPtr<CKxBaseField> entity;
  HRESULT hr = GetItem(id, &entity);
  if (FAILED(hr)) return hr;
  return entity->GetControllingUnknown()->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(item));
}

HRESULT TestFactoryData::DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) {
  try {
    CFRec request;
    request.AddItem(u"TABLE_NAME", TableName().GetString());
    request.AddItem(u"IDS", ids.GetString());
    record = Call(u"DeleteSimpleKeyEntity", request.GetRecordString(), Link());
    CFRec reply(record);
    // The reply's IDS count only if a record can be read; without a record or the field, all the
    // ids sent are reported as deleted.
    const WCHAR* deleted = reply.ReadRecord() == 1 ? reply.GetValue(u"IDS") : nullptr;
    deletedIds = deleted ? CBstr(deleted) : ids;
    return S_OK;
  } catch (const _com_error& error) {
    return MakeKxErrorFromComError(error);
  }
}

HRESULT TestFactoryData::NotifyRelatedChange(const CRemApiLinkXPtr& link, const CBstr& record) {
  if (onRelatedChange) onRelatedChange(record, LockIsFree());
  return CBaseFactory::NotifyRelatedChange(link, record);
}

bool TestFactoryData::LockIsFree() {
  bool free = false;
  // A critical section is recursive, so trying it on the calling thread would succeed even while
  // that thread holds it. Only another thread gives a true answer.
  std::thread probe([&] {
    if (TryEnterCriticalSection(&lock_)) {
      free = true;
      LeaveCriticalSection(&lock_);
    }
  });
  probe.join();
  return free;
}

}  // namespace kxtest
