// CBaseFactory: copy and paste of items between projects. The copy hands out a clipboard record
// (clipboard_record.h); the paste sends it back to the server with where and how to paste.
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "framework/base_factory.h"
#include "framework/clipboard_record.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "runtime/log/log_record.h"
#include "runtime/strings/bstr_text.h"

namespace {

// The paste failures after which the server may have pasted some of the items: the table's lists
// are dropped then too.
bool ListsMayHaveChanged(HRESULT hr) {
  const LONG code = HRESULT_CODE(hr);
  return code == KxOLE_TEST_EXISTS || code == KxOLE_ERROR_FILESYSTEM;
}

}  // namespace

HRESULT CBaseFactory::CopyToClipBoard(const CBstr& ids, BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  CLogRecord log("CBaseFactory::CopyToClipBoard", true, true, true, this, g_pLogMQ);
  LockGuard guard(*this);
  try {
    CKxUserSession* session = link_.UserSession();
    if (!session) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    const CBstr record = Global::BuildClipboardRecord(tableName_, ids, *session);
    // The log record masks the source session's key.
    log.AddMsg(record);
    *text = record.AllocSysString();
    return S_OK;
  } catch (const _com_error& error) {
    return MakeKxErrorFromComError(error);
  }
}

bool CBaseFactory::IsPasteToCurrentProject(const CBstr& clipboard) {
  CKxUserSession* session = link_.UserSession();
  try {
    return session && Global::IsClipboardOfSession(clipboard, *session);
  } catch (const _com_error&) {
    return false;
  }
}

HRESULT CBaseFactory::PasteFromClipBoard(const WCHAR* clipboard, const CBstr& target, LONG mode, CBstr& result) {
  if (!clipboard) return 1;
  LockGuard guard(*this);
  HRESULT hr = VerifyAddItem();
  if (FAILED(hr)) return hr;
  CKxUserSession* session = link_.UserSession();
  if (!session) return MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
  CBstr request;
  try {
    hr = Global::BuildPasteRequest(clipboard, target, mode, *session, request);
  } catch (const _com_error& error) {
    return MakeKxErrorFromComError(error);
  }
  if (FAILED(hr)) return hr;
  try {
    CComBSTR reply;
    Global::ServerCalls(link_).PasteData(CComBSTR(request.GetString()), &reply);
    result = KxBstrText(reply);
  } catch (const _com_error& error) {
    if (!ListsMayHaveChanged(error.Error())) return MakeKxErrorFromComError(error);
    (void)RemoveCachedLists(kEmptyFilter);
    const CBstr description(error.Description().length() ? static_cast<const WCHAR*>(error.Description()) : u"");
    return MakeKxErrorText(HRESULT_CODE(error.Error()), description);
  }
  return RemoveCachedLists(kEmptyFilter);
}
