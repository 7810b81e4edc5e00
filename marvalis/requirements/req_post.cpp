// CKxBaseReq: post, fetch and move. A create tells its father of one more son; the server's
// reordering of brothers (MOVED_REQ) is relayed to the cached requirements as their new orders.
#include <cwchar>
#include <memory>

#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "kx/comutil.h"
#include "requirements/req_data.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/bstr_text.h"

namespace {

// The event numbers NotifyRequirement sends to other cached requirements; CKxBaseReq::OnNotify on
// the receiving side has to know the same values.
constexpr LONG kReqSonAdded = 1;
constexpr LONG kReqSonRemoved = 2;
constexpr LONG kReqOrderChanged = 10;

CBstr ReqNumberText(LONG number) {
  WCHAR text[16];
  swprintf(text, 16, u"%ld", static_cast<long>(number));
  return CBstr(text);
}

}  // namespace

// Prepares the record to post. A requirement that is still virtual, so about to be created, gets
// its order and father as attributes of their own and a first status; an update adds none of
// these.
HRESULT CKxBaseReq::_BeforePost_(CBstr& record, IDispatch* item, const CRemApiLinkXPtr& link) {
  try {
    CFRec extra;
    if (IsVirtual()) {
      LONG order = 0;
      HRESULT hr = GetFieldLong(CBstr(u"RQ_ORDER_ID"), &order, item, link);
      if (FAILED(hr)) return hr;
      // Order and father travel as ORDER and FATHERID. Their modified marks are cleared so that
      // they no longer count as changed fields when the base class runs below.
      extra.AddItem(u"ORDER", ReqNumberText(order).GetString());
      (void)ClearFieldModified(CBstr(u"RQ_ORDER_ID"));
      LONG father = 0;
      hr = GetFieldLong(CBstr(u"RQ_FATHER_ID"), &father, item, link);
      if (FAILED(hr)) return hr;
      extra.AddItem(u"FATHERID", ReqNumberText(father).GetString());
      (void)ClearFieldModified(CBstr(u"RQ_FATHER_ID"));
      {
        // Kept for _AfterPost_, which tells this father of its new son.
        LockGuard guard(*this);
        createdFather_ = father;
      }
      // A status that was set explicitly is left alone; otherwise the first status follows from
      // whether the requirement's type has coverage.
      if (!IsFieldModifiedLocked(CBstr(u"RQ_REQ_STATUS"))) {
        CBstr type;
        VARIANT_BOOL covers = VARIANT_FALSE;
        hr = CurrentTypeCoverage(type, &covers, item, link);
        if (FAILED(hr)) return hr;
        hr = SetNewStatus(covers != VARIANT_FALSE, item, link);
        if (FAILED(hr)) return hr;
      }
    }
    try {
      (void)UpdateReviewedOnChange(item, link);
    } catch (...) {
      // The review rule never stops a post.
    }
    // Replaces whatever the caller passed in, so this has to come before the base class, which
    // receives the record with the extra attributes.
    record = extra.GetRecordString();
    return CKxBaseField::_BeforePost_(record, item, link);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseReq::_DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG) {
  try {
    // Read before the server call, since the requirement may stop being virtual once the reply is
    // taken in.
    const bool created = IsVirtual();
    CComBSTR answer;
    Global::ServerCalls(link).PostReq(CComBSTR(record.GetString()), &answer);
    reply = KxBstrText(answer);
    // The father is told once the reply gave this requirement its key (_AfterPost_): the key of
    // a requirement not yet created names no project entity to derive the father's from.
    LockGuard guard(*this);
    // Reached only when PostReq did not throw, so a failed create leaves no notice waiting.
    fatherToTell_ = created;
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// The base class goes first because it takes in the reply. Then the father is told, and last the
// brothers whose order the server changed.
HRESULT CKxBaseReq::_AfterPost_(const CBstr& reply, IDispatch* item, const CRemApiLinkXPtr& link) {
  const HRESULT hr = CKxBaseField::_AfterPost_(reply, item, link);
  bool tell = false;
  LONG father = 0;
  {
    LockGuard guard(*this);
    tell = fatherToTell_;
    // Taken and cleared in one step, and before the test of hr, so that a later post of the same
    // requirement cannot tell the father a second time.
    fatherToTell_ = false;
    father = createdFather_;
  }
  if (FAILED(hr)) return hr;
  // The result is ignored: a father that cannot take the notice does not fail the post.
  if (tell) (void)NotifyRequirement(ReqNumberText(father), kReqSonAdded, u"1", link);
  CFRec answer(reply);
  if (answer.ReadRecord() < 0) return hr;
  const CBstr moved(answer.GetValue(u"MOVED_REQ"));
  if (moved.IsEmpty()) return hr;
  // A refusal of a cached brother is the answer; a brother that is not cached (1) is no failure of
  // the post.
  const LONG relayed = RelayMovedRequirements(moved, link, hr);
  // Only negative values are errors, so a positive answer such as 1 gives way to the base class's
  // result.
  return relayed < 0 ? relayed : hr;
}

// Each attribute is one moved requirement, its name the ID and its value the new order: the
// attribute 15 with value 3 sends "3" to requirement 15. The passed result comes back unchanged
// when there is nothing to relay.
LONG CKxBaseReq::RelayMovedRequirements(const CBstr& moved, const CRemApiLinkXPtr& link, LONG result) {
  CFRec records(moved);
  while (records.ReadRecord() == 1) {
    for (int i = 0; i < records.GetNumberOfAttributes(); ++i) {
      const WCHAR* id = records.GetAttributeName(i);
      const WCHAR* order = records.GetValuePos(i);
      result = NotifyRequirement(CBstr(id ? id : u""), kReqOrderChanged, order ? order : u"", link);
    }
  }
  return result;
}

LONG CKxBaseReq::NotifyRequirement(const CBstr& id, LONG event, const WCHAR* text, const CRemApiLinkXPtr& link) {
  const ProjectDataRef& project = ProjectData();
  // Without a project there is nobody to tell, which is no error.
  if (project.IsNull()) return S_OK;
  // The other requirement's key is this one's with the number replaced.
  CBstr key = id;
  // Only the number changes, so the other parts of this requirement's key carry over. When the own
  // key cannot be parsed, the plain ID text serves as the key.
  if (std::unique_ptr<CExtensibleID> parsed = CExtensibleID::Parse(GetObjectKey())) {
    parsed->SetID(static_cast<LONG>(wcstol(id.GetString(), nullptr, 10)));
    key = parsed->ToString();
  }
  CBstr told(text);
  CRemApiLinkXPtr context = link;
  return project->NotifySubscribers(kTypeCode, key, event, told, &context);
}

HRESULT CKxBaseReq::SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) {
  try {
    CFRec record(request);
    // The request has to be read into the record first, so that the three attributes join those
    // already there and GetRecordString gives them all.
    if (record.ReadRecord() < 0) return MakeKxErrorCode(KxOLE_UNEXPECTED);
    record.AddItem(u"HAS_LINKAGE", u"");
    record.AddItem(u"HAS_TRACED_FROM", u"");
    record.AddItem(u"HAS_TRACED_TO", u"");
    CComBSTR answer;
    Global::ServerCalls(link).GetReqValue(CComBSTR(record.GetRecordString().GetString()), &answer);
    reply = KxBstrText(answer);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// Sends the move to the server at once as a request of its own, without _BeforePost_ and
// _AfterPost_. It therefore does their follow-up itself: it loads the returned fields, tells both
// fathers and relays the brothers' new orders.
HRESULT CKxBaseReq::Move(LONG newFather, LONG newOrder, const CRemApiLinkXPtr& link) {
  try {
    _variant_t id;
    HRESULT hr = get_ID(&id);
    if (FAILED(hr)) return hr;
    CFRec request;
    request.AddItem(u"METHOD", u"MOVE");
    request.AddVariant(u"ID", id);
    request.AddItem(u"NEW_FATHER", ReqNumberText(newFather).GetString());
    request.AddItem(u"NEW_ORDER", ReqNumberText(newOrder).GetString());
    // Read once, so that the request and the reset of the lock state at the end go by the same
    // value.
    const bool autoUnlock = AutoUnlockFlag();
    if (autoUnlock) request.AddItem(u"UNLOCK", u"1");
    CComBSTR reply;
    Global::ServerCalls(link).PostReq(CComBSTR(request.GetRecordString().GetString()), &reply);
    CFRec answer(KxBstrText(reply));
    if (answer.ReadRecord() < 0) return MakeKxErrorCode(KxOLE_UNEXPECTED);
    // The server may send changed field values along; they are loaded under the entity lock, which
    // is left before others are told.
    if (answer.IsAttribute(u"FIELDS")) {
      LockGuard guard(*this);
      Fields().LoadRecord(CBstr(answer.GetValue(u"FIELDS")));
    }
    const LONG oldFather = answer.GetLongValue(u"OLD_FATHER");
    // Son counts change only when the father does. Moving from father 12 to 20 tells 20 of one
    // more son and 12 of one less; a move within father 12 changes orders only.
    if (oldFather != newFather) {
      LONG told = NotifyRequirement(ReqNumberText(newFather), kReqSonAdded, u"1", link);
      if (told < 0) return told;
      told = NotifyRequirement(ReqNumberText(oldFather), kReqSonRemoved, u"1", link);
      if (told < 0) return told;
    }
    // Several MOVED_REQ attributes may follow each other: each is relayed.
    for (int i = 0; i < answer.GetNumberOfAttributes(); ++i) {
      const WCHAR* name = answer.GetAttributeName(i);
      if (!name || CBstr(name).CompareNoCase(u"MOVED_REQ") != 0) continue;
      // Read by position, because the attribute name may occur more than once.
      const CBstr moved(answer.GetValuePos(i));
      // The result is ignored here, whereas _AfterPost_ returns a refusal.
      if (!moved.IsEmpty()) (void)RelayMovedRequirements(moved, link, S_OK);
    }
    if (autoUnlock) {
      // The local lock state is dropped only after the server has answered a request that carried
      // UNLOCK; if PostReq throws, it stays as it was.
      LockGuard guard(*this);
      ResetLockState();
    }
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}
