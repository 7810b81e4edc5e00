// CHistory: binding, the history lists and the history's filter.
#include "defects/audit/history.h"

#include "connection/project_data.h"
#include "connection/server_link_calls.h"
#include "defects/audit/history_record.h"
#include "defects/audit/history_texts.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "metadata/filter/filter_objects.h"
#include "metadata_filters.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

namespace {

constexpr WCHAR kFieldNamePrefix[] = u"[FieldName]";
// Must equal the length of kFieldNamePrefix: nine letters and two brackets make 11.
constexpr int kFieldNamePrefixLength = 11;
constexpr WCHAR kTestType[] = u"TEST";

LONG NumericIdOf(const CBstr& text) {
  try {
    return CExtensibleID::ParseNumericId(text);
  } catch (...) {
    return -1;  // a text that is no id names no entity
  }
}

using history_texts::BeginsWithNoCase;
using history_texts::OptionalText;

}  // namespace

HRESULT CHistory::Initialize(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& objectKey) {
  ObjectLock lock(this);
  link_ = link;
  entityType_ = table;
  entityId_ = objectKey;
  return S_OK;
}

// Changes the requests of later lists: each then carries the SECOND_ENTITY items, and a filter on
// a TS_ field asks for this id instead of the bound entity's own.
void CHistory::SetSecondEntityId(const CBstr& id) {
  ObjectLock lock(this);
  secondEntityId_ = id;
}

// Copies all bound values under a single lock, so a request cannot mix values from before and
// after a change, and callers reach the server without holding the lock.
CHistory::Bound CHistory::Read() {
  Bound bound;
  {
    ObjectLock lock(this);
    bound.link = link_;
    bound.entityType = entityType_;
    bound.entityId = entityId_;
    bound.secondEntityId = secondEntityId_;
  }
  bound.numericId = NumericIdOf(bound.entityId);
  return bound;
}

// Passes an empty version, which makes FetchList use the plain audit call.
HRESULT CHistory::NewList(BSTR filter, IList** list) {
  return KxMethod(this, "NewList", KxIidOf<IHistory>(),
                  [&]() { return FetchList(KxBstrText(filter), CBstr(), list); });
}

// When versionNumber yields no text, the result is the same as that of NewList.
HRESULT CHistory::NewListEx(BSTR filter, VARIANT versionNumber, IList** list) {
  return KxMethod(this, "NewListEx", KxIidOf<IHistory2>(),
                  [&]() { return FetchList(KxBstrText(filter), OptionalText(versionNumber), list); });
}

// The trimmed filter takes one of three forms: empty asks for the bound entity, a text starting
// with "[FieldName]" asks for one field of it, and anything else is sent as the entity ids in
// place of the bound one. The list reaches the caller only once it is complete; an early return
// leaves the out pointer null.
HRESULT CHistory::FetchList(const CBstr& given, const CBstr& version, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  CComPtr<IList> made;
  HRESULT hr = Global::CreatePlainList(&made);
  if (FAILED(hr)) return hr;
  const Bound bound = Read();
  CBstr filter = given;
  filter.Trim();

  CFRec request;
  const bool fieldName = BeginsWithNoCase(filter, kFieldNamePrefix);
  // For "[FieldName]TS_STATUS" the three characters after position 11 are "TS_", so the request
  // turns to the test instead of the bound entity type. The filter needs at least 14 characters
  // for this. The prefix matches in any letter case, but "ts_" in small letters does not count.
  const bool testSteps = fieldName && filter.GetLength() >= kFieldNamePrefixLength + 3 &&
                         filter.Mid(kFieldNamePrefixLength, 3).Compare(u"TS_") == 0;
  if (testSteps) {
    request.AddItem(u"ENTITY_TYPE", kTestType);
    if (!bound.secondEntityId.IsEmpty()) {
      request.AddItem(u"ENTITY_IDS", bound.secondEntityId.GetString());
    } else {
      request.AddLong(u"ENTITY_IDS", bound.numericId);
    }
  } else {
    request.AddItem(u"ENTITY_TYPE", bound.entityType.GetString());
    if (filter.IsEmpty() || fieldName) {
      request.AddLong(u"ENTITY_IDS", bound.numericId);
    } else {
      request.AddItem(u"ENTITY_IDS", filter.GetString());
    }
  }
  // The filter goes out whole, with its "[FieldName]" prefix still in front of the column name.
  if (fieldName) request.AddItem(u"FIELD_NAME", filter.GetString());
  if (!bound.secondEntityId.IsEmpty()) {
    request.AddItem(u"SECOND_ENTITY_TYPE", kTestType);
    request.AddItem(u"SECOND_ENTITY_ID", bound.secondEntityId.GetString());
  }
  // Asks for the newest change first; the loop below appends records as they arrive, so the list
  // keeps the order of the reply.
  request.AddItem(u"AUDIT_ORDER_FIELD", u"AU_TIME");
  request.AddItem(u"AUDIT_ORDER_DIRECTION", u"DESC");
  request.AddItem(u"FIELDS", u"*");

  CComBSTR answer;
  // A version selects a different server function as well as adding an item; the rest of the
  // request is the same for both.
  if (!version.IsEmpty()) {
    request.AddItem(u"VERSION_NUMBER", version.GetString());
    Global::ServerCalls(bound.link)
        .GenericFRecCall(CComBSTR(u"GetHistAuditPropertyInfo"), CComBSTR(request.GetRecordString().GetString()),
                         &answer);
  } else {
    Global::ServerCalls(bound.link).GetAuditPropertyInfo(CComBSTR(request.GetRecordString().GetString()), &answer);
  }

  CFRec reply(KxBstrText(answer));
  while (reply.ReadRecord() == 1) {
    // A record without its FIELDS is no change.
    if (!reply.IsAttribute(u"FIELDS")) continue;
    CComPtr<CHistoryRecord> record;
    hr = KxCreate<CHistoryRecord>(&record);
    if (FAILED(hr)) return hr;
    record->Load(reply.GetValue(u"FIELDS"));
    // This plain VARIANT borrows the pointer without a reference of its own, and record releases
    // its reference at the end of each pass. The entry therefore lives on whatever reference the
    // list takes in Add.
    VARIANT item;
    item.vt = VT_DISPATCH;
    item.pdispVal = static_cast<IDispatchImpl<IHistoryRecord2>*>(record.p);
    hr = made->Add(item);
    if (FAILED(hr)) return hr;
  }
  *list = made.Detach();
  return S_OK;
}

HRESULT CHistory::get_Filter(IDispatch** filter) {
  return KxMethod(this, "get_Filter", KxIidOf<IHistory>(), [&]() -> HRESULT {
    if (!filter) return E_POINTER;
    *filter = nullptr;
    const Bound bound = Read();
    ProjectDataRef project;
    HRESULT hr = CProjectData::FindForLink(bound.link, project);
    if (FAILED(hr)) return hr;
    CComPtr<IDispatch> made;
    hr = Global::CreateHistoryFilter(this, project, bound.link, &made);
    if (FAILED(hr)) return hr;
    // A history bound to an entity gets a filter already narrowed to it through HS_KEY. Key "42"
    // gives "42"; a key that cannot be parsed gives "-1", from NumericIdOf. Without a key the
    // filter is handed out unrestricted.
    if (!bound.entityId.IsEmpty()) {
      CComPtr<_IKxFilterInternal2> internal;
      hr = made->QueryInterface(KxIidOf<_IKxFilterInternal2>(), reinterpret_cast<void**>(&internal));
      if (FAILED(hr)) return hr;
      hr = internal->_put_Filter(CComBSTR(u"HS_KEY"), CComBSTR(CBstr(static_cast<int>(bound.numericId)).GetString()));
      if (FAILED(hr)) return hr;
    }
    *filter = made.Detach();
    return S_OK;
  });
}

namespace Global {

// Leaves the second entity id empty, so lists carry no SECOND_ENTITY items until SetSecondEntityId
// is called. If creation or initialisation fails, the out pointer stays null.
HRESULT MakeHistory(const CRemApiLinkXPtr& link, const CBstr& table, const CBstr& objectKey, IDispatch** history) {
  if (!history) return E_POINTER;
  *history = nullptr;
  CComPtr<CHistory> made;
  HRESULT hr = KxCreate<CHistory>(&made);
  if (FAILED(hr)) return hr;
  hr = made->Initialize(link, table, objectKey);
  if (FAILED(hr)) return hr;
  return made->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(history));
}

}  // namespace Global
