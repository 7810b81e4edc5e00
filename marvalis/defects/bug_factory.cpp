// CBugFactory: items, adding, the list fetch, deletion and similar defects. The graphs are in
// bug_factory_graphs.cpp.
#include "defects/bug_factory.h"

#include "connection/event_refusal.h"
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "defects/listed_entities.h"
#include "defects/similar_bugs.h"
#include "framework/alert_data_field.h"
#include "framework/factory_adding_scope.h"
#include "framework/factory_entity_items.h"
#include "kx/com/combstr.h"
#include "metadata/object_type_manager.h"
#include "runtime/com/method_boundary.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"
#include "runtime_errors.h"

namespace {

// Turns the factory's operations on defects into server calls made through Link(), and turns each
// reply text back into items, deleted ids or a list. AddItem either offers a new item or goes to
// CreateOnServer, which ends in get_Item, so a defect created on the server comes out as this
// factory makes its other items. Deletion is in two steps that share one reply: DeleteItems stores
// it as the record, and AfterDeleteItems later walks that record to tell the change sets.
constexpr UINT kCreateFailedText = 218;  // "Server failed to create requested object"
constexpr LONG kChangeType = 15;
constexpr LONG kDefectDeleted = 2;

// The VARIANT a by-reference VARIANT points at; the value itself otherwise.
const VARIANT& Given(const VARIANT& data) {
  // One level of reference is followed; with a null pvarVal the outer value is used. The result
  // refers into the caller's data and must not outlive it.
  return data.vt == (VT_BYREF | VT_VARIANT) && data.pvarVal ? *data.pvarVal : data;
}

}  // namespace

HRESULT CBugFactory::get_Item(const VARIANT& id, IDispatch** item) { return KxFactoryItemDispatch(*this, id, item); }

HRESULT CBugFactory::CreateItemData(RefPtr<CKxBaseField>& entity) {
  return KxCreateFactoryEntity<CBug, CKxBaseBug>(*this, entity);
}

HRESULT CBugFactory::FillKxFields() { return Global::AddAlertDataField(*this); }

HRESULT CBugFactory::AddItem(VARIANT itemData, IDispatch** item) {
  return KxPartMethod(KxImpl().Site(), "AddItem", [&]() -> HRESULT {
    if (!item) return E_POINTER;
    *item = nullptr;
    // Runs before the item data is looked at, so its failure is answered even when the data is
    // VT_EMPTY.
    HRESULT hr = BeforeAddItem();
    if (FAILED(hr)) return hr;
    const VARIANT& given = Given(itemData);
    if (given.vt == VT_EMPTY) return E_INVALIDARG;
    if (given.vt == VT_NULL) {
      // The scope object lives until the return has been evaluated, so it spans the whole offering
      // of the new item.
      CFactoryAddingScope adding(*this);
      return KxImpl().OfferNewItem(item);
    }
    return CreateOnServer(itemData, item);
  });
}

HRESULT CBugFactory::CreateOnServer(const VARIANT& itemData, IDispatch** item) {
  CComBSTR table(TableName().GetString());
  // Fired before anything is posted, so a refusal leaves the server unchanged. Handlers get the
  // data as the caller passed it, any by-reference wrapper included.
  if (Link().Fire_OnAddingItem(table, itemData) == VARIANT_FALSE)
    return Global::EventRefusalError(GetObjectCLSID(), KxIidOf<IBaseFactory>());
  const VARIANT& given = Given(itemData);
  CFRec request;
  if (given.vt == VT_BSTR) request.AddItem(u"BG_SUMMARY", KxBstrText(given.bstrVal));
  CComBSTR answer;
  Global::ServerCalls(Link()).PostBug(CComBSTR(request.GetRecordString().GetString()), &answer);
  CFRec reply(KxBstrText(answer));
  // An id is taken only when ReadRecord gives 1; otherwise it is 0, which fails below just as -1
  // does. A reply with ID 57 goes on to get_Item as VT_I4 57.
  const LONG id = reply.ReadRecord() == 1 ? reply.GetLongValue(u"ID") : 0;
  if (id == 0 || id == -1) return MakeKxErrorId(ITEM_E_NO_ADD, kCreateFailedText);
  VARIANT key;
  key.vt = VT_I4;
  key.lVal = id;
  CComPtr<IDispatch> made;
  HRESULT hr = get_Item(key, &made);
  if (FAILED(hr)) return hr;
  VARIANT added;
  // A plain VARIANT that borrows the pointer: it is never cleared, so it releases nothing. The
  // reference stays with made until Detach passes it to the caller after the event.
  added.vt = VT_DISPATCH;
  added.pdispVal = made;
  Link().Fire_OnAddItem(table, added);
  *item = made.Detach();
  return S_OK;
}

HRESULT CBugFactory::FetchList(CFactoryFetchContext& context) {
  return FetchFilteredList(context, [&](CFRec& request) {
    request.AddItem(u"HAS_LINKAGE", CBstr());
    request.AddItem(u"HAS_OTHERS_LINKAGE", CBstr());
    request.AddItem(u"INCLUDE_RELATED_DATA", CBstr());
    CComBSTR answer;
    Global::ServerCalls(Link()).GetBugValue(CComBSTR(request.GetRecordString().GetString()), &answer);
    return KxBstrText(answer);
  });
}

HRESULT CBugFactory::DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) {
  try {
    CFRec request;
    request.AddItem(u"IDS", ids.GetString());
    CComBSTR answer;
    Global::ServerCalls(Link()).DeleteBug(CComBSTR(request.GetRecordString().GetString()), &answer);
    // Stored before the ids are worked out, because they are read from it and AfterDeleteItems
    // needs the same text.
    record = KxBstrText(answer);
    deletedIds = DeletedIdsOf(record);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CBugFactory::AfterDeleteItems(const CBstr&, const CBstr&, const CBstr& record) {
  return Global::ForEachDeletedRecord(*this, record, [&](const CFRec& defect, CProjectData& project,
                                                         CKxUserSession& session) {
    const WCHAR* id = defect.GetValue(u"ID");
    CBstr text(u"[BUG]");
    // A record without an ID adds nothing, leaving just the prefix; ID 12 gives [BUG]12. The same
    // text names the defect in the refusal message below.
    text += id ? id : u"";
    Global::NotifyListedEntities(project, session, Link(), kChangeType, u"CHANGE", defect.GetValue(u"CHLINKS"),
                                 kDefectDeleted, text, [&](const CBstr& change) {
                                   // With no current method frame there is no log record to write
                                   // to, and the refusal message is dropped.
                                   if (KxMethodFrame* frame = KxMethodFrame::Current()) {
                                     CBstr message(u"The change set ");
                                     message += change;
                                     message += u" refused the removal of ";
                                     message += text;
                                     frame->Record().AddMsg(message.GetString());
                                   }
                                 });
  });
}

HRESULT CBugFactory::FindSimilarBugs(BSTR pattern, VARIANT ratio, IList** similarBugs) {
  return KxPartMethod(KxImpl().Site(), "FindSimilarBugs", [&]() -> HRESULT {
    if (!similarBugs) return E_POINTER;
    *similarBugs = nullptr;
    LONG similarity = 0;
    // The ratio is checked before the pattern, so a bad ratio decides the error when both are
    // wrong.
    HRESULT hr = Global::SimilarityRatioOf(ratio, &similarity);
    if (FAILED(hr)) return hr;
    if (!pattern || !*pattern) return E_INVALIDARG;
    CComBSTR answer;
    Global::ServerCalls(Link()).GetSimilarBugsByText(pattern, static_cast<INT>(similarity), &answer);
    const CBstr reply = KxBstrText(answer);
    CComPtr<IBaseFactory> self;
    // The list maker takes this factory as an IBaseFactory; self holds the reference for the
    // length of the call and releases it on every return.
    hr = GetUnknown()->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&self));
    if (FAILED(hr)) return hr;
    return Global::MakeSimilarBugsList(Link(), TableName(), CBstr(), self, reply, similarBugs);
  });
}
