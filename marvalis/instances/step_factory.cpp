// The step factories' binding to their run, the run's new key, the list fetch, the deletion on the
// server and the making of step objects.
#include "instances/step_factory.h"

#include "connection/server_link_calls.h"
#include "framework/factory_com_part.h"
#include "framework/kx_base_field.h"
#include "instances/registered_items.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "metadata/object_type_manager.h"
#include "runtime/constants/module_values.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/records/cfrec.h"
#include "runtime/small_records/object_type_info.h"
#include "runtime/strings/string_helpers.h"
#include "runtime/values/variant_chain.h"

namespace {

constexpr LONG kUnexpected = 5000;  // KxOLE_UNEXPECTED
constexpr LONG kRunType = 8;        // the runs' entity type code

CBstr ReplyText(const CComBSTR& answer) {
  return CBstr(answer.View().data() ? answer.View().data() : u"", static_cast<int>(answer.Length()));
}

}  // namespace

namespace Global {

LONG RegisteredFetchRange(LONG typeCode) {
  const CObjectTypeInfo* type = GetObjectTypeManager().FindByTypeCode(typeCode);
  if (type && type->fetchRange_ > 0) return type->fetchRange_;
  return GetModuleValues().fetchRange;
}

}  // namespace Global

HRESULT CStepFactoryPart::InitializeForRun(const CRemApiLinkXPtr& link, bool ownerVirtual, const VARIANT& runKey) {
  // The factory's own initialisation takes the lock itself, after leaving its old subscription
  // (which may wait for a notification into this factory): it runs before the lock is taken here.
  const HRESULT hr = factory_.InitializeFactory(kRunType, runKey, ownerVirtual, link);
  if (FAILED(hr)) return hr;
  const VARIANT& key = Global::CopyVariantChain(runKey);
  LONG runId = -1;
  if (key.vt == VT_I4) {
    runId = key.lVal;
  } else {
    try {
      runId = CExtensibleID::ParseNumericId(CBstr(key));
    } catch (...) {
      runId = -1;  // a key without a text names no run
    }
  }
  CBaseFactory::LockGuard lock(factory_);
  runId_ = runId;
  return S_OK;
}

void CStepFactoryPart::SetRunKey(const CBstr& key) {
  // A plain number is the text of its own value; anything else is read as an entity key.
  const LONG number = NAuxiliary::StringToLong(key.GetString());
  runId_ = CBstr(static_cast<int>(number)).Compare(key) == 0 ? number : CExtensibleID::ParseNumericId(key);
}

LONG CStepFactoryPart::RunId() const {
  CBaseFactory::LockGuard lock(factory_);
  return runId_;
}

HRESULT CStepFactoryPart::FetchList(CFactoryFetchContext& context, LONG limit) {
  try {
    CFRec request;
    CGroupingMap groupingMap;
    const bool grouping =
        factory_.BuildFilterRequest(context.filter ? *context.filter : CBstr(),
                                    context.fieldNames ? *context.fieldNames : CBstr(), limit, request, groupingMap);
    request.AddLong(u"RUNKEY", RunId());
    request.AddItem(u"HAS_LINKAGE", u"");
    request.AddItem(u"INCLUDE_RELATED_DATA", u"");
    CComBSTR answer;
    Global::ServerCalls(factory_.Link()).GetStepValue(CComBSTR(request.GetRecordString().GetString()), &answer);
    return factory_.ParseFetchReply(context, ReplyText(answer), grouping, groupingMap);
  } catch (const _com_error& error) {
    return factory_.MakeKxErrorFromComError(error);
  } catch (...) {
    return factory_.MakeKxErrorCode(kUnexpected);
  }
}

HRESULT CStepFactoryPart::DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) {
  try {
    CFRec request;
    request.AddLong(u"RUNKEY", RunId());
    request.AddItem(u"IDS", ids.GetString());
    CComBSTR answer;
    Global::ServerCalls(factory_.Link()).DeleteStep(CComBSTR(request.GetRecordString().GetString()), &answer);
    record = ReplyText(answer);
    CFRec reply(record);
    const WCHAR* deleted = reply.ReadRecord() == 1 ? reply.GetValue(u"IDS") : nullptr;
    deletedIds = CBstr(deleted ? deleted : u"");
    return S_OK;
  } catch (const _com_error& error) {
    return factory_.MakeKxErrorFromComError(error);
  } catch (...) {
    return factory_.MakeKxErrorCode(kUnexpected);
  }
}

HRESULT CStepFactoryPart::CreateItemData(RefPtr<CKxBaseField>& entity) {
  return Global::MakeRegisteredItemData(factory_, u"CKxBaseStep", u"CStep is not available.", entity);
}

HRESULT CStepFactoryPart::InitNewItem(CKxBaseField* entity, const CRemApiLinkXPtr& link) {
  if (!entity) return E_POINTER;
  const _variant_t runId(RunId());
  return entity->InitNewItem(runId, link);
}

HRESULT CStepFactoryPart::Item(const VARIANT& id, IDispatch** item) { return Global::RegisteredItem(factory_, id, item); }
