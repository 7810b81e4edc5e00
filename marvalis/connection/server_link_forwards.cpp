// The server link's thin forwards to the transport functions of the same names, and the server
// parameters of the login.
#include "KxAPIOLELib_fwd.h"
#include "connection/link_connection.h"
#include "connection/login_info.h"
#include "connection/remapi_context.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "runtime/errors/make_error.h"

namespace {

// Puts a value into the connection's transfer word for the life of a call and 0 after it, also
// when the call raises.
class TransferWord {
 public:
  // Without a context or a connection the word is left alone, and the call that follows reports
  // the missing transport itself.
  TransferWord(const CRemApiLinkXPtr& link, LONG during)
      : connection_(link.Context() ? link.Context()->Connection() : nullptr) {
    if (connection_) connection_->SetTransferWord(during);
  }
  // Runs after the forwarded call has ended, whether by return or by a raised error, so the value
  // cannot leak into the next transfer.
  ~TransferWord() {
    if (connection_) connection_->SetTransferWord(0);
  }
  // A copy would reset the word a second time, possibly in the middle of another call.
  TransferWord(const TransferWord&) = delete;
  TransferWord& operator=(const TransferWord&) = delete;

 private:
  // Borrowed from the context: no reference is taken or released here, so the connection must
  // outlive the call.
  ILinkConnection* connection_;
};

// A copy of a text argument, embedded characters included.
CComBSTR Copy(BSTR text) { return text ? CComBSTR(std::u16string_view(text, SysStringLen(text))) : CComBSTR(); }

}  // namespace

// Goes past the session check, since a client lists projects before it has opened one. The copied
// argument is a temporary that lives until the call is over and is freed even when the call
// raises.
HRESULT CRemApiLinkXPtr::GetProjectList(BSTR domainName, BSTR* list) const {
  return Global::DirectServerCalls(*this).GetProjectList(Copy(domainName), 0, list);
}

HRESULT CRemApiLinkXPtr::ConnectAsAdmin(BSTR request) const {
  return Global::DirectServerCalls(*this).ConnectAsAdmin(Copy(request));
}

HRESULT CRemApiLinkXPtr::ChangeAdminPassword(BSTR request) const {
  return Global::DirectServerCalls(*this).ChangeAdminPassword(Copy(request));
}

HRESULT CRemApiLinkXPtr::RemoveDatabase(BSTR domain, BSTR dbName, BSTR adminUser, BSTR adminPassword) const {
  return Global::DirectServerCalls(*this).RemoveDatabase(Copy(domain), Copy(dbName), Copy(adminUser),
                                                         Copy(adminPassword));
}

HRESULT CRemApiLinkXPtr::CreateDatabase(BSTR domain, INT dbType, BSTR dbName, BSTR createParameters, BSTR adminUser,
                                        BSTR adminPassword) const {
  return Global::DirectServerCalls(*this).CreateDatabase(Copy(domain), dbType, Copy(dbName),
                                                         Copy(createParameters), Copy(adminUser),
                                                         Copy(adminPassword));
}

HRESULT CRemApiLinkXPtr::GetKxParam(BSTR name, BSTR* value) const {
  return Global::DirectServerCalls(*this).GetKxParam(Copy(name), value);
}

HRESULT CRemApiLinkXPtr::GetVisibleProjects(BSTR domainName, BSTR* list) const {
  return Global::DirectServerCalls(*this).GetVisibleProjects(Copy(domainName), list);
}

// Takes the checked way, unlike the other forwards here: without a project session the check
// raises before anything is sent.
HRESULT CRemApiLinkXPtr::GetPuidsOfLinkedProjects(BSTR request, BSTR* reply) const {
  return Global::ServerCalls(*this).GenericFRecCall(CComBSTR(u"GetPuidsOfLinkedProjects"), Copy(request), reply);
}

// The transfer value belongs to the connection, not to this call, so another transfer on the same
// connection during the download would see it or reset it.
HRESULT CRemApiLinkXPtr::DownloadRepositoryFiles(BSTR request, BSTR localFolder, BSTR* reply,
                                                 LONG transferValue) const {
  TransferWord word(*this, transferValue);
  return Global::DirectServerCalls(*this).DownloadRepositoryFiles(Copy(request), Copy(localFolder), reply);
}

HRESULT CRemApiLinkXPtr::UploadRepositoryFiles(BSTR request, BSTR localFolder, BSTR* reply) const {
  return Global::DirectServerCalls(*this).UploadRepositoryFiles(Copy(request), Copy(localFolder), reply);
}

HRESULT CRemApiLinkXPtr::GetQueryResultByStream(BSTR request, BSTR localFile, BSTR* reply) const {
  // Sets 0 before the call too, so the download does not run with a value left in the word.
  TransferWord word(*this, 0);
  return Global::DirectServerCalls(*this).GetQueryResultByStream(Copy(request), Copy(localFile), reply);
}

HRESULT CRemApiLinkXPtr::GenericStreamDownloadCallWithAlternativeTimeout(BSTR functionName, BSTR request,
                                                                         BSTR localFile, BSTR* reply) const {
  TransferWord word(*this, 0);
  // The timeout is passed as the name of a parameter, not as a number, and is the same for
  // whatever function is called.
  return Global::DirectServerCalls(*this).GenericStreamDownloadCallWithAlternativeTimeout(
      Copy(functionName), Copy(request), Copy(localFile), CComBSTR(u"EXCEL_REPORT_CONNECTION_TIMEOUT"),
      reply);
}

// Answers from the login info without a server call, so it works without an open project but not
// before a login.
HRESULT CRemApiLinkXPtr::GetServerParameters(IList** parameters) const {
  // The out pointer is checked first and then cleared, so the caller finds null after a failed
  // login check.
  if (!parameters) return E_POINTER;
  *parameters = nullptr;
  CLoginInfo* loginInfo = LoginInfo();
  if (!loginInfo) return Global::MakeKxError(KxOLE_DBNOTCONNECTED, GUID_NULL, GUID_NULL);
  try {
    return loginInfo->GetParameterNames(parameters);
  } catch (const _com_error& error) {
    // Turns a raised COM error into a returned one; the forwards above let theirs pass to the
    // caller.
    return Global::MakeKxError(error, GUID_NULL, GUID_NULL);
  }
}
