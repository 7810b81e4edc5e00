// CVCS: applying a state-changing call's reply (state, data cache, event 19, old local files).
#include "connection/factory_by_type_name.h"
#include "connection/project_data.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "runtime/errors/make_error.h"
#include "runtime/records/cfrec.h"
#include "testplan/vcs/record_text.h"
#include "runtime/strings/bstr_text.h"
#include "testplan.h"
#include "testplan/vcs/vcs.h"

namespace {

// Brings the object and the project's cache in line with the server after a state-changing call.
// UpdateFromReply unpacks the reply's nested records, resets the lock state and version, then
// stores the test's fields, passes the attachments to UpdateAttachmentCache, notifies subscribers
// and last deletes old local files. A failing step ends the sequence, and what earlier steps
// stored or sent stays. The helpers called from there use project_ without a test of their own and
// rely on the null check made before them.
constexpr LONG kVersionControlEvent = 19;
constexpr LONG kAttachmentOwnerKind = 0x8000;
constexpr LONG kTestListsKind = 0x8004;
constexpr LONG kVcsTestInstanceKind = 12;
constexpr UINT kDeleteFilesText = 437;  // "Can't delete old test files. Test may be open in testing tool."
constexpr LONG kDeleteLocal = 1;        // KxOLE_DELETE_LOCAL

// The number after the last "~" of an attachment's key ("<table>~<owner id>~...~<id>"); -1 when
// that part is not a decimal number.
LONG AttachmentIdOf(const CBstr& key) {
  const int tilde = key.ReverseFind(u'~');
  const CBstr last = tilde >= 0 ? key.Mid(tilde + 1) : key;
  // Nine digits reach at most 999999999, which fits a 32-bit LONG; a tenth could overflow it.
  if (last.IsEmpty() || last.GetLength() > 9) return -1;
  for (int i = 0; i < last.GetLength(); ++i) {
    if (last[i] < u'0' || last[i] > u'9') return -1;
  }
  return static_cast<LONG>(wcstol(last.GetString(), nullptr, 10));
}

}  // namespace

namespace Global {

// Wildcards pass, and so does an empty filter, which the caller handles itself. Two adjacent dots
// are refused anywhere, so "a..b" fails as "..\x" does.
bool IsPlainFilePattern(const CBstr& filter) {
  if (filter.Find(u"..") >= 0) return false;
  for (int i = 0; i < filter.GetLength(); ++i) {
    const WCHAR c = filter[i];
    if (c == u'\\' || c == u'/' || c == u':') return false;
  }
  return true;
}

}  // namespace Global

HRESULT CVCS::UpdateFromReply(const CBstr& reply, bool deleteFiles, bool notify) {
  CFRec record(reply);
  // The cached versions go before the reply is parsed, so even an unreadable reply forces them to
  // be fetched anew.
  versions_.Empty();
  const bool read = record.ReadRecord() == 1;
  const CBstr fields = read ? Global::VcsItemText(record, u"FIELDS") : CBstr();
  const CBstr attachments = read ? Global::VcsItemText(record, u"ATTACH_FIELDS") : CBstr();
  const CBstr filter = read && deleteFiles ? Global::VcsItemText(record, u"DELETE_FILTER") : CBstr();
  const bool isTest = TypeCode() == 10;
  CBstr state;
  if (isTest) {
    // The state lies two records deep: FIELDS is itself a record, and its TEST_VCS_INFO item holds
    // another.
    CFRec fieldRecord(fields);
    if (fieldRecord.ReadRecord() == 1) state = Global::VcsItemText(fieldRecord, u"TEST_VCS_INFO");
  }
  CFRec stateRecord(state);
  const bool hasState = stateRecord.ReadRecord() == 1;
  // The members are overwritten even when no state was found: the object then counts as unlocked,
  // with empty holder and version. Only "YES", in any case, means locked.
  locked_ = hasState && Global::VcsItemText(stateRecord, u"ISLOCKED").CompareNoCase(u"YES") == 0;
  lockHolder_ = hasState ? Global::VcsItemText(stateRecord, u"VC_USER_NAME") : CBstr();
  version_ = hasState ? Global::VcsItemText(stateRecord, u"VC_VERSION_NUMBER") : CBstr();
  const bool singleVersion = hasState && Global::VcsItemText(stateRecord, u"SINGLE_VER").CompareNoCase(u"Y") == 0;
  // For other types the state text was never filled, so they leave here with the lock state and
  // version cleared and the cache untouched.
  if (!isTest) return S_OK;

  if (project_.IsNull()) return Global::MakeKxError(KxOLE_DBNOTCONNECTED, GetObjectCLSID(), KxIidOf<IVCS2>());
  // An empty FIELDS carries nothing to cache (a reply without the test's record).
  if (!fields.IsEmpty() && project_->PutCachedData(CBstr(u"TEST"), id_->ToString(), fields) != 0) {
    return Global::MakeKxError(KxOLE_UNEXPECTED, u"The test's new fields could not be cached; the server's change is made.",
                               GetObjectCLSID(), KxIidOf<IVCS2>());
  }
  HRESULT hr = UpdateAttachmentCache(attachments);
  if (FAILED(hr)) return hr;
  // Sent after both cache updates, so a subscriber that reads the test in response finds the new
  // fields.
  if (notify) NotifyTestChanged();
  // A state marked SINGLE_VER "Y" keeps its local files even when the caller asked for deletion.
  if (deleteFiles && !singleVersion) {
    hr = DeleteOldTestFiles(filter);
    // Whatever made the deletion fail, a refused filter included, the caller sees this one general
    // error.
    if (FAILED(hr)) return Global::MakeKxError(KxOLE_GENERROR, kDeleteFilesText, GetObjectCLSID(), KxIidOf<IVCS2>());
  }
  return S_OK;
}

HRESULT CVCS::UpdateAttachmentCache(const CBstr& text) {
  CFRec record(text);
  const bool read = record.ReadRecord() == 1;
  const int count = read ? record.GetNumberOfAttributes() : 0;
  // With no attachment items there is nothing to cache, but the subscribers to this test's
  // attachments are still told, with the text "CleanData".
  if (count == 0) {
    if (TypeCode() == 10) {
      CBstr clean(u"CleanData");
      project_->NotifySubscribers(kAttachmentOwnerKind, id_->ToString(), kVersionControlEvent, clean, &link_);
    }
    return S_OK;
  }
  CBstr key;
  CBstr fieldRecord;
  CBstr ownerTable;
  CBstr ownerId;
  for (int i = 0; i < count; ++i) {
    const WCHAR* nameText = record.GetAttributeName(i);
    const CBstr name(nameText ? nameText : u"");
    const WCHAR* valueText = record.GetValuePos(i);
    const CBstr value(valueText ? valueText : u"");
    // Items are read in order: an ID sets the key for the items that follow it, so it must come
    // before its FIELDS.
    if (name == CBstr(u"ID")) {
      key = value;
      continue;
    }
    if (name == CBstr(u"FIELDS")) fieldRecord = value;
    const int first = key.Find(u'~');
    const CBstr table = first >= 0 ? key.Left(first) : key;
    const int last = key.ReverseFind(u'~');
    const CBstr ownerPath = last >= 0 ? key.Left(last) : key;
    const bool ownerChanged = table.CompareNoCase(ownerTable) != 0;
    ownerTable = table;
    if (table.CompareNoCase(u"TEST") == 0) {
      // For key "TEST~12~345" the owner path is "TEST~12" and the owner id "12".
      const int cut = ownerPath.ReverseFind(u'~');
      ownerId = cut >= 0 ? ownerPath.Mid(cut + 1) : ownerPath;
    } else if (table.CompareNoCase(u"DESSTEPS") == 0) {
      const int at = ownerPath.Find(u"DESSTEPS");
      // Nine characters skip "DESSTEPS" and its tilde: "DESSTEPS~7" gives "7". The length test
      // leaves the id empty when nothing follows the tilde.
      ownerId = at >= 0 && ownerPath.GetLength() > at + 9 ? ownerPath.Mid(at + 9) : CBstr();
    }
    // The cache key borrows the test's domain and project; the type becomes CROS_REF here and the
    // attachment's number replaces the test's id below.
    CExtensibleID copy(id_->GetDomain(), id_->GetProject(), id_->GetID(), id_->GetType());
    CExtensibleID::SetType(copy, CBstr(u"CROS_REF"));
    if (ownerChanged) {
      CBstr sent = fieldRecord;
      project_->NotifySubscribers(kAttachmentOwnerKind, ownerId, kVersionControlEvent, sent, &link_);
    }
    if (!fieldRecord.IsEmpty()) {
      const LONG attachment = AttachmentIdOf(key);
      if (attachment < 0) continue;  // a key without a numeric last part names no attachment
      copy.SetID(attachment);
      if (project_->PutCachedData(CBstr(u"CROS_REF"), copy.ToString(), fieldRecord) != 0) {
        return Global::MakeKxError(KxOLE_UNEXPECTED, u"An attachment's new fields could not be cached; the server's change is made.",
                                   GetObjectCLSID(), KxIidOf<IVCS2>());
      }
    }
  }
  return S_OK;
}

// The first notice reaches subscribers to this test's id, the second all subscribers of its kind
// whatever their id.
void CVCS::NotifyTestChanged() {
  CBstr empty;
  project_->NotifySubscribers(kTestListsKind, id_->ToString(), kVersionControlEvent, empty, &link_);
  CBstr none;
  project_->NotifyAllOfKind(kVcsTestInstanceKind, kVersionControlEvent, none, &link_);
}

void CVCS::NotifyRemovedFromVcs() {
  // Unlike the other notices, this one makes its own null check, so without a project it does
  // nothing.
  if (project_.IsNull()) return;
  CBstr text(u"NEW_PAT");
  project_->NotifySubscribers(TypeCode(), id_->ToString(), kVersionControlEvent, text, &link_);
}

HRESULT CVCS::DeleteOldTestFiles(const CBstr& filter) {
  // A filter that could reach beyond the test's folder ("..", a separator, a drive or a share) is
  // refused and nothing is deleted.
  if (!Global::IsPlainFilePattern(filter)) return E_ACCESSDENIED;
  CComPtr<IDispatch> made;
  HRESULT hr = Global::GetFactoryByTypeName(link_, u"TEST", &made);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory> factory;
  hr = made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> item;
  hr = factory->get_Item(_variant_t(id_->GetID()), &item);
  if (FAILED(hr)) return hr;
  CComPtr<ITest> test;
  hr = item->QueryInterface(KxIidOf<ITest>(), reinterpret_cast<void**>(&test));
  if (FAILED(hr)) return hr;
  CComBSTR type;
  hr = test->get_Type(&type);
  if (FAILED(hr)) return hr;
  // Manual tests succeed without deleting, whatever the filter holds. The type is known only once
  // the test is loaded, so a failed load is reported even if the filter is empty.
  if (KxBstrText(type).CompareNoCase(u"MANUAL") == 0) return S_OK;
  if (filter.IsEmpty()) return S_OK;  // nothing is out of date
  CComPtr<IDispatch> storageObject;
  hr = test->get_ExtendedStorage(&storageObject);
  if (FAILED(hr)) return hr;
  CComPtr<IExtendedStorage> storage;
  // A successful get_ExtendedStorage may still leave the pointer null, and the QueryInterface
  // below would dereference it.
  if (!storageObject) return E_POINTER;
  hr = storageObject->QueryInterface(KxIidOf<IExtendedStorage>(), reinterpret_cast<void**>(&storage));
  if (FAILED(hr)) return hr;
  return storage->Delete(CComBSTR(filter.GetString()), kDeleteLocal);
}
