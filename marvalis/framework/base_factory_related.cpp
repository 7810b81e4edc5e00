// CBaseFactory::NotifyRelatedChange: a list reply may carry records of other tables (a linked
// entity's fields); each goes to the factory of its table, which reads it as a list reply of its
// own and caches its field values, so the entity need not be fetched again.
#include "connection/factory_by_type_name.h"
#include "connection/factory_internal.h"
#include "framework/base_factory.h"
#include "framework/base_factory_related.h"
#include "kx/com/comptr.h"
#include "kx/errorinfo.h"
#include "runtime/log/log_record.h"
#include "runtime/records/cfrec.h"

// Runs without the factory's lock: the other factory takes its own. Nothing that goes wrong here
// fails the caller's list, so the answer is always S_OK and no error information is left behind.
HRESULT CBaseFactory::NotifyRelatedChange(const CRemApiLinkXPtr& link, const CBstr& record) {
  try {
    CFRec fields(record);
    if (fields.ReadRecord() != 1 || !fields.IsAttribute(u"TABLE_NAME")) return S_OK;
    const WCHAR* table = fields.GetValue(u"TABLE_NAME");
    CComPtr<IDispatch> factory;
    if (!table || !*table || FAILED(Global::GetFactoryByTypeName(link, table, &factory)) || !factory) {
      SetErrorInfo(0, nullptr);
      return S_OK;
    }
    CComPtr<IBaseFactoryInternal> internal = factory.try_as<IBaseFactoryInternal>();
    if (!internal) return S_OK;
    if (FAILED(internal->ReadReply(record))) {
      CLogRecord log("CBaseFactory::NotifyRelatedChange", true, true, false, this, g_pLogMQ);
      log.AddError(E_FAIL, u"The factory of the record's table could not read it.");
      SetErrorInfo(0, nullptr);
    }
  } catch (...) {
    SetErrorInfo(0, nullptr);
  }
  return S_OK;
}

namespace Global {

HRESULT ReadRelatedRecord(CBaseFactory& factory, const CBstr& record) {
  std::vector<_variant_t> ids;
  CFactoryReplyContext context;
  context.reply = &record;
  context.ids = &ids;
  CBaseFactory::LockGuard lock(factory);
  return factory.ParseListReply(context);
}

}  // namespace Global
