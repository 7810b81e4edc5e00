// The server link's project connection: the request, the user session made from the answer, the
// project's data constants, the warnings and the project's entry in the process-wide project map.
#include <new>
#include <string>

#include "KxAPIOLELib_fwd.h"
#include "connection/login_info.h"
#include "connection/project_map_steps.h"
#include "connection/remapi_context.h"
#include "connection/server_link.h"
#include "connection/server_link_calls.h"
#include "connection/server_link_login.h"
#include "connection/user_session.h"
#include "kx/com/combstr.h"
#include "kx/format.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/module_strings.h"
#include "runtime/records/cfrec.h"

namespace {

constexpr UINT kEmptyValueMessage = 222;    // "Empty <%s> is not allowed"
constexpr UINT kNotLoggedInMessage = 450;   // "Can't connect to project. Log-in required."
constexpr UINT kNoUserSessionMessage = 428;  // "Failed to create UserSession."

// Fills the resource text with the field's name, so "Project Name" gives "Empty <Project Name> is
// not allowed".
HRESULT EmptyValueError(const WCHAR* field) {
  const CBstrFromResourceId format(kEmptyValueMessage);
  const std::u16string message = KxFormat(format.GetString(), field);
  return Global::MakeError(E_INVALIDARG, message.c_str(), GUID_NULL, GUID_NULL);
}

// The length goes along with the pointer, so a text with embedded null characters is not cut at
// the first one.
CComBSTR Bstr(const CBstr& text) { return CComBSTR(std::u16string_view(text.GetString(), text.GetLength())); }

// The first record of a record text, read into `record`.
void ReadFirstRecord(CFRec& record, const CBstr& text) {
  record.Open(text);
  // The result is dropped on purpose: a text without a record is not reported to the caller.
  static_cast<void>(record.ReadRecord());
}

// What the connect answer says about the project session.
struct ConnectAnswer {
  // Warnings, data constants and session are themselves record texts and need a CFRec of their own
  // to be read.
  CBstr projectSessionId;
  CBstr group;
  CBstr reportRole;
  CBstr dbName;
  bool searchSupported = false;
  CBstr searchableTables;
  CBstr dataConstants;
  CBstr warnings;
  CBstr session;
};

// The answer is a record whose "User", "UsersReportRole" and "Session" values are records again,
// so each is opened in its own CFRec. The session text is kept whole for the project map as well
// as read here for its DATACONST.
ConnectAnswer ReadConnectAnswer(const CBstr& reply) {
  ConnectAnswer answer;
  CFRec record;
  ReadFirstRecord(record, reply);
  answer.projectSessionId = record.GetValue(u"PROJECT_SESSION_ID");
  CFRec user;
  ReadFirstRecord(user, record.GetValue(u"User"));
  answer.group = user.GetValue(u"Group");
  CFRec roles;
  roles.Open(record.GetValue(u"UsersReportRole"));
  // The role is taken only when a record was really read; otherwise it stays empty.
  if (roles.ReadRecord() == 1) answer.reportRole = roles.GetValue(u"US_REPORT_ROLE");
  answer.dbName = record.GetValue(u"DBName");
  // Compared with VARIANT_FALSE because VARIANT_TRUE is -1, not 1.
  answer.searchSupported = record.GetBoolValue(u"SearchSupported") != VARIANT_FALSE;
  answer.searchableTables = record.GetValue(u"SearchableTables");
  answer.session = record.GetValue(u"Session");
  CFRec session;
  ReadFirstRecord(session, answer.session);
  answer.dataConstants = session.GetValue(u"DATACONST");
  answer.warnings = record.GetValue(u"Warnings");
  return answer;
}

}  // namespace

// Nothing in the context changes until the server has answered: a transport failure raises out of
// the call and leaves the earlier session in place. After that the old session is released first,
// so a later failure leaves the link without a session.
HRESULT CRemApiLinkXPtr::ConnectProject(const CBstr& domainName, const CBstr& projectName, CFRec& warnings,
                                        CBstr& reply, bool reconnect) const {
  // Checked before the names, so a caller without a login gets that error even when the names are
  // empty too.
  CLoginInfo* loginInfo = LoginInfo();
  if (!loginInfo) return Global::MakeKxError(KxOLE_NOT_LOGGED_IN, kNotLoggedInMessage, GUID_NULL, GUID_NULL);
  if (domainName.IsEmpty()) return EmptyValueError(u"Domain Name");
  if (projectName.IsBlank()) return EmptyValueError(u"Project Name");

  CFRec request;
  request.AddItem(u"DOMAIN_NAME", domainName);
  request.AddItem(u"PROJECT_NAME", projectName);
  const CBstr requestText = request.GetRecordString();
  CComBSTR out;
  const HRESULT result = Global::DirectServerCalls(*this).ConnectProject(Bstr(requestText), &out);
  // A null answer becomes an empty text, and the steps below run on that.
  const CBstr answerText = out ? CBstr(static_cast<const WCHAR*>(out), static_cast<int>(out.Length())) : CBstr();
  // Handed out before the session is made, so the caller has the answer even when a later step
  // fails.
  reply = answerText;

  const ConnectAnswer answer = ReadConnectAnswer(answerText);
  const CBstr host = Global::HostOfServerAddress(loginInfo->ServerAddress());

  context_->ReleaseUserSession();
  // A reconnection keeps the factory cache; only a fresh connection drops it.
  if (!reconnect) context_->ReleaseFactoryCache();
  CKxUserSession* session = nullptr;
  try {
    session = new CKxUserSession(loginInfo, answer.projectSessionId, host, domainName, projectName, answer.dbName,
                                 answer.group, answer.reportRole, answer.searchSupported, answer.searchableTables);
  } catch (const std::bad_alloc&) {
    session = nullptr;
  }
  if (session) context_->SetUserSession(session);
  // Asks the context instead of the local pointer. The old session is already released, so running
  // out of memory above shows up here as no session.
  if (!UserSession()) return Global::MakeKxError(KxOLE_E_INITIALIZE, kNoUserSessionMessage, GUID_NULL, GUID_NULL);

  CFRec dataConstants;
  ReadFirstRecord(dataConstants, answer.dataConstants);
  Global::ApplyDataConstants(dataConstants, *this);

  // Only opened: reading the records is left to the caller.
  warnings.Open(answer.warnings);

  // Must follow SetUserSession, because the project key is taken from the new session.
  const HRESULT entered = Global::EnterProjectMap(UserSession()->ProjectKey(), answer.session, reconnect);
  if (FAILED(entered)) {
    // Without its project data the session would be a project that nothing can work with.
    context_->ReleaseUserSession();
    return entered;
  }
  // Failures have raised by now, so this is the server's own success code.
  return result;
}
