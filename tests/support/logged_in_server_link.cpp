/*
 * Takes a link from an open transport to a logged-in state inside one project, and back out again.
 * Open initialises the link against a queued settings answer, gives its context a login info and a
 * user session, and enters the project under the session's key. Close runs those steps backwards,
 * and does nothing unless initialisation got through.
 */
#include "support/logged_in_server_link.h"

#include "connection/login_info.h"
#include "connection/project_map_steps.h"
#include "connection/remapi_context.h"
#include "connection/user_session.h"
#include "kx/codepage.h"
#include "runtime/constants/project_map.h"
#include "runtime/records/cfrec.h"

namespace kxtest {

namespace {

CBstr Text(const std::u16string& text) { return CBstr(text.c_str(), static_cast<int>(text.size())); }

}  // namespace

// The properties are written to a record of their own, whose whole text becomes the value of the
// one DATACONST item; the session items follow beside it. Both maps iterate in key order, so equal
// options give equal text.
std::u16string LoggedInServerLink::SessionRecord(const ServerLinkOptions& options) {
  CFRec properties;
  for (const auto& [name, value] : options.projectProperties) properties.AddItem(name.c_str(), value.c_str());
  CFRec session;
  session.AddItem(u"DATACONST", properties.GetRecordString());
  for (const auto& [name, value] : options.sessionItems) session.AddItem(name.c_str(), value.c_str());
  CBstr text = session.GetRecordString();
  return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

LoggedInServerLink::~LoggedInServerLink() { Close(); }

void LoggedInServerLink::Open(const ServerLinkOptions& options) {
  ASSERT_NE(transport_.Api(), nullptr) << "the transport is not open";
  Global::CreateProjectMap();
  link_.BindTransport(transport_.Api());

  transport_.Server().Enqueue("GetServerSettings", TextAnswer(kSettingsAnswer));
  BSTR reply = nullptr;
  try {
    link_.KxapiInitEx(Bstr(transport_.InitRecord()), &reply, nullptr);
  } catch (const _com_error& error) {
    FAIL() << "KxapiInitEx failed: 0x" << std::hex << static_cast<unsigned>(error.Error());
  }
  ASSERT_EQ(KxToUtf8(TakeText(reply)), kSettingsAnswer);
  // Set as soon as initialisation is through, so that Close still cleans up when a later step here
  // fails.
  open_ = true;

  // One record per parameter, appended back to back: two parameters give two records in a single
  // string.
  CBstr siteParameters;
  for (const auto& [name, value] : options.siteParameters) {
    CFRec parameter;
    parameter.AddItem(u"PARAM_NAME", name.c_str());
    parameter.AddItem(u"PARAM_VALUE", value.c_str());
    siteParameters += parameter.GetRecordString();
  }
  auto* loginInfo = new CLoginInfo(Text(KxFromUtf8(transport_.ServerAddress())), Text(options.userName), u"",
                                   0, options.serverTime, siteParameters, u"31", u"s31", u"");
  loginInfo->ClientType() = CBstr(options.clientType.c_str());
  link_.Context()->SetLoginInfo(loginInfo);
  auto* session = new CKxUserSession(loginInfo, u"7", Text(options.serverHost), Text(options.domain),
                                     Text(options.project), u"demo_db", Text(options.group), u"",
                                     !options.searchableTables.empty(), Text(options.searchableTables));
  link_.Context()->SetUserSession(session);
  // A copy, so ProjectKey() still answers after Close has released the session.
  projectKey_ = std::u16string(session->ProjectKey().GetString(), session->ProjectKey().GetLength());
  ASSERT_EQ(Global::EnterProjectMap(session->ProjectKey(), Text(SessionRecord(options)), false), S_OK);
}

void LoggedInServerLink::Close() {
  if (!open_) return;
  // Cleared first, so a second call, such as the destructor's after TearDown, returns at once.
  open_ = false;
  if (link_.UserSession()) {
    try {
      link_.DisconnectProject(false);
    } catch (const _com_error& error) {
      // A non-fatal failure, so the releases below still run.
      ADD_FAILURE() << "leaving the project failed: 0x" << std::hex << static_cast<unsigned>(error.Error());
    }
  }
  link_.ReleaseUserSession();
  link_.ReleaseLoginInfo();
  link_ = CRemApiLinkXPtr();
}

}  // namespace kxtest
