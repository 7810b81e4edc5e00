#include "entity_services_doubles.h"

#include "kx/bstr.h"
#include "kx/codepage.h"
#include "runtime/strings/cbstr.h"
#include "support/string_text.h"

namespace auxtest {

MakerLog g_makers;

namespace {


// The line is logged before the failure check, so a call answered with a failure still shows in
// the log; in that case the out pointer is left untouched.
HRESULT Hand(const std::u16string& line, IDispatch** out) {
  g_makers.calls.push_back(line);
  if (FAILED(g_makers.result)) return g_makers.result;
  CComPtr<MadeObject> made = kxtest::MakeFake<MadeObject>();
  made->arguments = line;
  *out = made.p;
  // The caller gets a reference of its own; the smart pointer drops the first one on return, and
  // without this the object would die there.
  made.p->AddRef();
  return S_OK;
}

HRESULT History(const CRemApiLinkXPtr&, const CBstr& table, const CBstr& key, IDispatch** out) {
  return Hand(u"history " + kxtest::Text(table) + u" " + kxtest::Text(key), out);
}

HRESULT Attachments(LONG type, const CBstr& key, bool isVirtual, const CBstr& table, const CRemApiLinkXPtr&,
                    bool folder, const CBstr& folderText, IDispatch** out) {
  return Hand(u"attachments " + std::u16string(KxFromUtf8(std::to_string(type))) + u" " + kxtest::Text(key) +
                  (isVirtual ? u" virtual " : u" stored ") + kxtest::Text(table) + (folder ? u" folder " : u" plain ") +
                  kxtest::Text(folderText),
              out);
}

HRESULT AuditRecords(LONG type, const CBstr& key, const CBstr& table, const CRemApiLinkXPtr&, IDispatch** out) {
  return Hand(u"audit records " + std::u16string(KxFromUtf8(std::to_string(type))) + u" " + kxtest::Text(key) + u" " +
                  kxtest::Text(table),
              out);
}

HRESULT AuditProperties(LONG type, const CBstr& key, const CBstr& table, const CRemApiLinkXPtr&, IDispatch** out) {
  return Hand(u"audit properties " + std::u16string(KxFromUtf8(std::to_string(type))) + u" " + kxtest::Text(key) +
                  u" " + kxtest::Text(table),
              out);
}

// Only the prefix reaches the log; the project data and the field are accepted but not recorded.
HRESULT VersionData(const CRemApiLinkXPtr&, const ProjectDataRef&, const RefPtr<CKxBaseField>&, const CBstr& prefix,
                    IDispatch** out) {
  return Hand(u"version data " + kxtest::Text(prefix), out);
}

HRESULT VersionControl(const CRemApiLinkXPtr&, const ProjectDataRef&, const RefPtr<CKxBaseField>&,
                       const CBstr& prefix, IDispatch** out) {
  return Hand(u"version control " + kxtest::Text(prefix), out);
}

}  // namespace

InstalledMakers::InstalledMakers() {
  // Clears calls and a failing result left by an earlier test before a new maker can run.
  g_makers = MakerLog();
  seams_.Install(&Global::SetHistoryMaker, &History);
  seams_.Install(&Global::SetAttachmentFactoryMaker, &Attachments);
  seams_.Install(&Global::SetAuditRecordFactoryMaker, &AuditRecords);
  seams_.Install(&Global::SetAuditPropertyFactoryMaker, &AuditProperties);
  seams_.Install(&Global::SetVersionDataMaker, &VersionData);
  seams_.Install(&Global::SetVersionControlMaker, &VersionControl);
}

HRESULT MailConnectionObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) {
  if (std::u16string(names[0]) != u"AsyncMailEnabled") return DISP_E_UNKNOWNNAME;
  // Invoke accepts this same id and no other, so the two must change together.
  ids[0] = 7;
  return S_OK;
}

HRESULT MailConnectionObject::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result,
                                     EXCEPINFO* exception, UINT*) {
  if (id != 7) return DISP_E_MEMBERNOTFOUND;
  if (FAILED(failure)) {
    exception->scode = failure;
    exception->bstrDescription = SysAllocString(u"The flag cannot be read.");
    // The chosen failure travels in the exception record while the call itself answers
    // DISP_E_EXCEPTION, so a caller finds the real code only in scode.
    return DISP_E_EXCEPTION;
  }
  result->vt = VT_BOOL;
  result->boolVal = asyncMail;
  return S_OK;
}

}  // namespace auxtest
