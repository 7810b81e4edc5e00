// CVersionItem: a version record, or the test's check-out information from the server.
#include "testplan/vcs/version_item.h"

#include "connection/server_link_calls.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "metadata/baseline_factory_seam.h"
#include "metadata/object_type_manager.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/dates/date_text.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"
#include "testplan/vcs/record_text.h"

namespace {

// Each getter hands out a fresh copy for the caller to free, so the item's own text is never
// shared.
HRESULT HandOutItemText(const CBstr& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = text.AllocSysString();
  return S_OK;
}

}  // namespace

// The given version is stored before the server is asked and stays unless Init reads a record that
// replaces it. Both kinds share one request and part ways when the reply is read.
HRESULT CVersionItem::Load(Kind kind, LONG typeCode, const CBstr& version, const CRemApiLinkXPtr& link,
                           const CBstr& request) {
  link_ = link;
  version_ = version;
  try {
    CFRec given(request);
    // Only OBJKEY is taken over from the caller's request; the other items are set here. An
    // unreadable request gives an empty key.
    const CBstr key = given.ReadRecord() == 1 ? Global::VcsItemText(given, u"OBJKEY") : CBstr();
    CFRec sent;
    sent.AddItem(u"OBJKEY", key.GetString());
    if (kind == Kind::kVersion) {
      sent.AddItem(u"INFOTYPE", u"VERSION");
      sent.AddItem(u"VERSION", version.GetString());
    } else {
      sent.AddItem(u"INFOTYPE", u"CHECKOUT");
    }
    sent.AddLong(u"OBJTYPE", typeCode);
    sent.AddItem(u"TABLE_NAME", Global::GetObjectTypeManager().GetTableName(typeCode).GetString());
    CComBSTR answer;
    Global::ServerCalls(link).GetCheckoutOrVersionInfo(CComBSTR(sent.GetRecordString().GetString()), &answer);
    const BSTR replyText = answer;
    const CBstr reply(replyText ? replyText : u"");
    // For a version the reply is itself the version record; for a check-out that record is nested
    // in CHECKOUTINFO and has to be unpacked first.
    if (kind == Kind::kVersion) return Init(reply, link);
    CFRec record(reply);
    const CBstr info = record.ReadRecord() == 1 ? Global::VcsItemText(record, u"CHECKOUTINFO") : CBstr();
    CFRec checkout(info);
    // INFOEXIST is inside the nested record, so the text tested here is the same one that Init
    // then reads.
    if (checkout.ReadRecord() == 1 && Global::VcsItemText(checkout, u"INFOEXIST").CompareNoCase(u"YES") == 0) {
      return Init(info, link);
    }
    locked_ = false;
    // No check-out is a normal answer, not an error: the item still gets a list, so get_Baselines
    // has one to hand out.
    return EmptyBaselines();
  } catch (const _com_error& error) {
    return Global::MakeKxError(error, GetObjectCLSID(), KxIidOf<IVersionItem2>());
  } catch (...) {
    // Has to follow the _com_error handler, which would otherwise never be reached. Any other
    // exception from the block above becomes an error result here and does not cross the COM
    // boundary.
    return Global::MakeKxError(KxOLE_UNEXPECTED, GetObjectCLSID(), KxIidOf<IVersionItem2>());
  }
}

// Text without a readable record is not an error: the texts keep their earlier values and the
// baselines become an empty list.
HRESULT CVersionItem::Init(const CBstr& text, const CRemApiLinkXPtr& link) {
  link_ = link;
  CFRec record(text);
  CBstr baselineIds;
  if (record.ReadRecord() == 1) {
    version_ = Global::VcsItemText(record, u"version");
    comment_ = Global::VcsItemText(record, u"desc");
    date_ = Global::VcsItemText(record, u"DATE");
    time_ = Global::VcsItemText(record, u"TIME");
    user_ = Global::VcsItemText(record, u"owner");
    baselineIds = Global::VcsItemText(record, u"BASELINES_IDS");
  }
  locked_ = false;
  return LoadBaselines(baselineIds);
}

HRESULT CVersionItem::EmptyBaselines() {
  // The address of the pointer is passed on next and overwritten without a release, so a list from
  // an earlier fill has to be let go first.
  baselines_.Release();
  return Global::CreatePlainList(&baselines_);
}

HRESULT CVersionItem::LoadBaselines(const CBstr& ids) {
  if (ids.IsEmpty()) return EmptyBaselines();
  IBaselineItems* factory = nullptr;
  const HRESULT hr = Global::GetBaselineFactory(link_, &factory);
  if (FAILED(hr)) return hr;
  factory->Release();
  // The library layer's baseline factory answers single baselines only so far.
  return Global::MakeError(E_NOTIMPL, u"The baselines of a version are not available yet.", GetObjectCLSID(),
                           KxIidOf<IVersionItem2>());
}

HRESULT CVersionItem::get_Comments(BSTR* pVal) { return HandOutItemText(comment_, pVal); }
HRESULT CVersionItem::get_Version(BSTR* pVal) { return HandOutItemText(version_, pVal); }
HRESULT CVersionItem::get_Date(BSTR* pVal) { return HandOutItemText(date_, pVal); }
HRESULT CVersionItem::get_User(BSTR* pVal) { return HandOutItemText(user_, pVal); }
HRESULT CVersionItem::get_Time(BSTR* pVal) { return HandOutItemText(time_, pVal); }

HRESULT CVersionItem::get_IsLocked(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = locked_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Joins the two texts as they are, without cutting the date at a blank as CVersionData::GetDate
// does: "2024-03-05" and "14:30:10" give "2024-03-05 14:30:10". Text that is no date leaves the
// VARIANT empty with S_OK.
HRESULT CVersionItem::get_DateEx(VARIANT* pVal) {
  if (!pVal) return E_POINTER;
  VariantInit(pVal);
  CBstr text = date_;
  text += u" ";
  text += time_;
  _variant_t converted;
  if (Global::TextToVariantDate(text.GetString(), converted) == S_OK && converted.vt == VT_DATE) {
    *pVal = converted.Detach();
  }
  return S_OK;
}

HRESULT CVersionItem::get_Baselines(IList** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = baselines_;
  // The raw pointer was copied without a reference, so one is added for the caller to release.
  // Callers share the item's one list; before any fill they get null and S_OK.
  if (baselines_) baselines_.p->AddRef();
  return S_OK;
}
