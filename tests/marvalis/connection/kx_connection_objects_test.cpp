// The connection's project objects against the loopback server, with the real customization root:
// who gets a command under the site and project settings, module visibility, the ignore-HTML
// flag, extended storage, the database manager's privilege test, the user and group name lists,
// directory paths, and the objects whose makers are not installed.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "connection/login_info.h"
#include "connection/project_object_makers.h"
#include "connection/system_fields_maker.h"
#include "kx/com/comvariant.h"
#include "metadata/db_manager.h"
#include "metadata/query/command.h"
#include "metadata_query.h"
#include "project_objects_fixture.h"
#include "runtime/errors/make_error.h"
#include "runtime/errors/module_strings.h"
#include "runtime/helpers/helper_services.h"
#include "runtime_text_parser.h"
#include "support/error_codes.h"
#include "support/seam_guard.h"
#include "support/string_text.h"

namespace {

using kxtest::Bstr;
using kxtest::ErrorText;
using kxtest::FieldItems;
using kxtest::OutBstr;

using kxtest::kNotConnected;
// The code is 5 * 256 + 20 = 1300 in the low word. The command, the database manager and the
// extended storage refuse with this same value, so the tests also compare the error text: string
// 258 for the first two, 289 for the storage.
constexpr HRESULT kNoPermission = static_cast<HRESULT>(0x80040514);         // 1300

// Expected refusal texts are read from the module's string table by id, so a reworded resource
// does not break the tests; only a wrong id does.
std::u16string ModuleString(UINT id) {
  const CBstr text = CBstrFromResourceId(id);
  return kxtest::Text(text);
}

// The command maker's double: records the flags it was given and hands out a plain list.
struct CommandCall {
  // The maker's double fills the two flags by position, so their order here must stay validated,
  // then readOnly. Swapping them would compile and silently exchange the meanings.
  bool validated = false;
  bool readOnly = false;
};
// Global because the maker is installed as a plain function pointer and has no object to write to.
// It outlives a test, hence the clearing in SetUp.
std::vector<CommandCall> g_commandCalls;

// The call is recorded before anything can fail, so an empty log proves that the connection never
// got as far as the maker. QueryInterface gives the caller a reference of its own; the local one
// goes when the function returns.
HRESULT MakeCommandDouble(const CRemApiLinkXPtr&, bool validated, bool readOnly, IDispatch** command) {
  g_commandCalls.push_back({validated, readOnly});
  CComPtr<IList> list;
  const HRESULT hr = Global::CreatePlainList(&list);
  if (FAILED(hr)) return hr;
  return list.QueryInterface(command);
}

// The extended-storage double: a plain list stands in for the storage object.
HRESULT MakeStorageDouble(_IKxServerLinkServices*, bool, IExtendedStorage** storage) {
  *storage = nullptr;
  // A failure with a text of its own is enough here: a test that sees this text knows that the
  // permission check was passed and the maker was reached.
  return Global::MakeError(E_NOTIMPL, u"storage double", GUID_NULL, GUID_NULL);
}

// The project's system fields: a field list is a plain list whose one item names the table asked.
class SystemFieldsDouble : public IProjectSystemFields {
 public:
  ULONG AddRef() override { return ++references_; }
  ULONG Release() override {
    // The count is kept in a local because the object may be gone after the delete, when the
    // member can no longer be read.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  bool ServerLinkHasUserSession() override { return true; }
  void SetServerLink(const CRemApiLinkXPtr&) override {}
  // The table name comes back as the list's single item, which lets a test see that the argument
  // arrived unchanged. The output is written only after both steps succeed, and Detach passes the
  // list's reference to the caller.
  HRESULT GetFieldsList(const CBstr& table, const CRemApiLinkXPtr&, IList** list) override {
    CComPtr<IList> made;
    HRESULT hr = Global::CreatePlainList(&made);
    if (FAILED(hr)) return hr;
    hr = made->Add(_variant_t(table.GetString()));
    if (FAILED(hr)) return hr;
    *list = made.Detach();
    return S_OK;
  }
  // The new object starts with a count of one, and that reference belongs to the caller; an extra
  // AddRef here would leak it.
  static HRESULT Make(const CRemApiLinkXPtr&, IProjectSystemFields** fields) {
    *fields = new SystemFieldsDouble;
    return S_OK;
  }

 private:
  // Private, so that the object can be ended only through Release and cannot be put on the stack
  // or deleted directly.
  ~SystemFieldsDouble() = default;
  std::atomic<ULONG> references_{1};
};

// Each test starts with the command maker's double installed. A test that needs another maker, or
// none, replaces it in its own body before it asks for the command.
class ConnectionObjectsTest : public kxtest::ProjectObjectsTest {
 protected:
  void SetUp() override {
    ProjectObjectsTest::SetUp();
    g_commandCalls.clear();
    seams_.Install(&Global::SetCommandMaker, &MakeCommandDouble);
  }

  // The project property DISABLE_COMMAND_INTERFACE as the connect reply's data constants.
  static FieldItems CommandProperty(const std::string& value) {
    // Records are nested from the inside out: the value "08" becomes Session holding DATACONST
    // holding DISABLE_COMMAND_INTERFACE = 08. The result is passed to OpenAs as items of the
    // connect reply.
    return {{"Session", kxtest::WriteFieldRecord(
                            {{"DATACONST", kxtest::WriteFieldRecord({{"DISABLE_COMMAND_INTERFACE", value}})}})}};
  }

  // Takes the getter as a member pointer so that the user and group lists share one reading loop.
  // Failures are only noted and reading goes on where it can; a null list gives an empty vector,
  // so the caller's comparison fails too instead of crashing.
  std::vector<std::u16string> Names(HRESULT (IKxConnection12::*getter)(IList**)) {
    CComPtr<IList> list;
    EXPECT_EQ((Objects()->*getter)(&list), S_OK) << KxToUtf8(ErrorText());
    std::vector<std::u16string> names;
    if (!list) return names;
    LONG count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    // The list counts from 1, so the last item is at count itself.
    for (LONG i = 1; i <= count; ++i) {
      CComVariant item;
      EXPECT_EQ(list->get_Item(i, &item), S_OK);
      EXPECT_EQ(item.vt, VT_BSTR);
      // The variant is a union: bstrVal may be read only when the type says text. An item of
      // another type has already been reported above and is left out.
      if (item.vt == VT_BSTR) names.push_back(kxtest::Text(item.bstrVal));
    }
    return names;
  }
};

// Runs get_Command through combinations of login parameter, project property, user and the two
// login flags. The rows work in pairs that differ in one point: with the property "08" bob is
// granted and alice is refused, yet alice is granted once either flag is set. With an empty
// property the privileged flag does not help bob.
TEST_F(ConnectionObjectsTest, CommandFollowsTheSiteAndProjectSettings) {
  struct Case {
    const char* name;
    std::string user;
    std::string mode;  // the login parameter DISABLE_COMMAND_INTERFACE
    std::string readOnlyGroups;
    // Absent and empty are different inputs: nullopt adds nothing to the connect reply, while ""
    // sends the property with an empty value.
    std::optional<std::string> property;  // the project property of that name
    bool privileged = false;
    bool nested = false;
    bool granted = false;
    // Last and defaulted to false, so rows leave it out unless they expect a read-only command;
    // one row does. It is compared only when the command is granted.
    bool readOnly = false;
  };
  const std::vector<Case> cases = {
      {"all refuses even the administrator", "root", "All", "", std::nullopt, false, false, false},
      {"read-only for a member of a listed group", "bob", "readonly", "A;QATester", std::nullopt, false, false, true,
       true},
      {"read-only refuses a user in none of the groups", "alice", "ReadOnly", "A;QATester", std::nullopt, false, false,
       false},
      {"read-only without groups refuses", "bob", "READONLY", "", std::nullopt, false, false, false},
      {"N gives every user a full command", "alice", "N", "", std::nullopt, false, false, true},
      {"empty settings pass the first group", "root", "", "", "", false, false, true},
      {"empty settings refuse other users", "bob", "", "", "", false, false, false},
      {"empty settings refuse the privileged flag", "bob", "", "", "", true, false, false},
      {"a property sharing no group allows", "bob", "", "", "08", false, false, true},
      {"a property sharing a group refuses", "alice", "", "", "08", false, false, false},
      {"a property sharing a group allows the nesting flag", "alice", "", "", "08", false, true, true},
      {"a property sharing a group allows the privileged flag", "alice", "", "", "08", true, false, true},
      {"another mode reads the property", "bob", "maybe", "", "08", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, std::string>> parameters;
    // An empty mode is not sent as an empty parameter but left out of the login altogether; the
    // same holds for the groups below.
    if (!c.mode.empty()) parameters.push_back({"DISABLE_COMMAND_INTERFACE", c.mode});
    if (!c.readOnlyGroups.empty()) parameters.push_back({"COMMAND_INTERFACE_READ_ONLY_GROUPS", c.readOnlyGroups});
    OpenAs(c.user, parameters, c.property ? CommandProperty(*c.property) : FieldItems{});
    // A fatal assertion inside OpenAs returns only from OpenAs, so the test has to stop itself
    // before it uses a session that was not opened.
    if (HasFatalFailure()) return;
    // The login information is taken from the open link, so the two flags can be set only after
    // OpenAs, and they must be set before get_Command reads them.
    CLoginInfo* login = Object().Link().LoginInfo();
    ASSERT_NE(login, nullptr);
    *login->FieldCheckBypassFlag() = c.privileged ? 1 : 0;
    login->SetNestingFlag(c.nested ? 1 : 0);
    // A granted case leaves one entry behind; without this the next granted case would count two
    // and look at the wrong one.
    g_commandCalls.clear();

    CComPtr<IDispatch> command;
    const HRESULT hr = Objects()->get_Command(&command);
    if (c.granted) {
      EXPECT_EQ(hr, S_OK) << KxToUtf8(ErrorText());
      EXPECT_NE(command, nullptr);
      // Fatal on purpose, because the next line indexes the first entry and would read past an
      // empty vector.
      ASSERT_EQ(g_commandCalls.size(), 1u);
      EXPECT_EQ(g_commandCalls[0].readOnly, c.readOnly);
    } else {
      EXPECT_EQ(hr, kNoPermission);
      EXPECT_EQ(ErrorText(), ModuleString(258));
      EXPECT_EQ(command, nullptr);
      // The refusal has to come before the maker is called, not after a command was made and
      // thrown away.
      EXPECT_TRUE(g_commandCalls.empty());
    }
    // Ends this case's session before the next one logs in with its own user and parameters.
    ASSERT_EQ(Connection()->ReleaseConnection(), S_OK) << KxToUtf8(ErrorText());
  }
}

// The mode N lets bob have a command without regard to groups, so the two calls differ only in the
// validation between them: the log should read {false, false}, then {true, false}.
TEST_F(ConnectionObjectsTest, CommandMakerReceivesTheValidatedFlag) {
  OpenAs("bob", {{"DISABLE_COMMAND_INTERFACE", "N"}});
  if (HasFatalFailure()) return;
  CComPtr<IDispatch> first;
  ASSERT_EQ(Objects()->get_Command(&first), S_OK) << KxToUtf8(ErrorText());
  OutBstr nonce;
  ASSERT_EQ(Objects()->GetNonce(Bstr(u"client"), &nonce), S_OK);
  // The nonce is handed back as it was received and under the same client name that asked for it;
  // this exchange is what turns the flag on for later commands.
  ASSERT_EQ(Objects()->Validate(Bstr(u"client"), Bstr(nonce.Text())), S_OK);
  CComPtr<IDispatch> second;
  ASSERT_EQ(Objects()->get_Command(&second), S_OK) << KxToUtf8(ErrorText());
  ASSERT_EQ(g_commandCalls.size(), 2u);
  EXPECT_FALSE(g_commandCalls[0].validated);
  EXPECT_TRUE(g_commandCalls[1].validated);
  EXPECT_FALSE(g_commandCalls[1].readOnly);
}

// Root gets past the permission check here, so E_NOTIMPL instead of the permission error shows
// that the absent maker is the cause.
TEST_F(ConnectionObjectsTest, CommandWithoutMakerIsNotAvailable) {
  OpenAs("root");
  if (HasFatalFailure()) return;
  kxtest::SeamGuard none(&Global::SetCommandMaker, nullptr);
  CComPtr<IDispatch> command;
  EXPECT_EQ(Objects()->get_Command(&command), E_NOTIMPL);
  EXPECT_EQ(ErrorText(), u"The command is not available.");
}

TEST_F(ConnectionObjectsTest, ModuleVisibleNeedsAProjectAndAGroupOfTheUser) {
  Init();
  if (HasFatalFailure()) return;
  // Preset to true so that the false expected after the refused call must have been written by the
  // getter itself.
  VARIANT_BOOL visible = VARIANT_TRUE;
  EXPECT_EQ(Objects()->get_ModuleVisible(1, &visible), kNotConnected);
  EXPECT_EQ(visible, VARIANT_FALSE);
  ASSERT_EQ(Connection()->ReleaseConnection(), S_OK);

  OpenAs("bob");
  if (HasFatalFailure()) return;
  ASSERT_EQ(Objects()->get_ModuleVisible(1, &visible), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(visible, VARIANT_TRUE);
  // Set again to the opposite of the expected answer, so an untouched output would be noticed.
  visible = VARIANT_TRUE;
  ASSERT_EQ(Objects()->get_ModuleVisible(2, &visible), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(visible, VARIANT_FALSE);
}

TEST_F(ConnectionObjectsTest, IgnoreHtmlFormatNeedsAProject) {
  Init();
  if (HasFatalFailure()) return;
  VARIANT_BOOL ignore = VARIANT_TRUE;
  EXPECT_EQ(Objects()->get_IgnoreHtmlFormat(&ignore), kNotConnected);
  EXPECT_EQ(Objects()->put_IgnoreHtmlFormat(VARIANT_TRUE), kNotConnected);
  ASSERT_EQ(Connection()->ReleaseConnection(), S_OK);

  OpenAs("bob");
  if (HasFatalFailure()) return;
  ASSERT_EQ(Objects()->get_IgnoreHtmlFormat(&ignore), S_OK);
  EXPECT_EQ(ignore, VARIANT_FALSE);
  ASSERT_EQ(Objects()->put_IgnoreHtmlFormat(VARIANT_TRUE), S_OK);
  ASSERT_EQ(Objects()->get_IgnoreHtmlFormat(&ignore), S_OK);
  EXPECT_EQ(ignore, VARIANT_TRUE);
  // Only -1 counts as true.
  ASSERT_EQ(Objects()->put_IgnoreHtmlFormat(1), S_OK);
  // The flag was true before the 1 was put, so false here means that 1 was stored as false and not
  // merely ignored.
  ASSERT_EQ(Objects()->get_IgnoreHtmlFormat(&ignore), S_OK);
  EXPECT_EQ(ignore, VARIANT_FALSE);
}

// No project is opened at any point. The same connection is asked twice, and only the client type
// changes in between, so that alone decides between the refusal and the call to the maker.
TEST_F(ConnectionObjectsTest, ExtendedStorageWithoutProjectNeedsTheClientType) {
  kxtest::SeamGuard storageMaker(&Global::SetExtendedStorageMaker, &MakeStorageDouble);
  Init();
  if (HasFatalFailure()) return;
  CComPtr<IDispatch> storage;
  EXPECT_EQ(Objects()->get_ExtendedStorage(&storage), kNoPermission);
  EXPECT_EQ(ErrorText(), ModuleString(289));
  // With the client type put the storage is made (here the double's answer comes back).
  ASSERT_EQ(Connection()->put_ClientType(Bstr(u"Tool")), S_OK);
  EXPECT_EQ(Objects()->get_ExtendedStorage(&storage), E_NOTIMPL);
  EXPECT_EQ(ErrorText(), u"storage double");
}

// Both users fail, but at different stages: bob at the privilege test, root after it, where no
// maker answers. The differing codes and texts are what prove the order.
TEST_F(ConnectionObjectsTest, DBManagerNeedsAPrivilegedSession) {
  OpenAs("bob");
  if (HasFatalFailure()) return;
  CComPtr<IDispatch> manager;
  EXPECT_EQ(Objects()->get_DBManager(&manager), kNoPermission);
  EXPECT_EQ(ErrorText(), ModuleString(258));
  ASSERT_EQ(Connection()->ReleaseConnection(), S_OK);

  OpenAs("root");
  if (HasFatalFailure()) return;
  EXPECT_EQ(Objects()->get_DBManager(&manager), E_NOTIMPL);
  EXPECT_EQ(ErrorText(), u"The database manager is not available.");
}

// Replaces the double by the module's own makers, before the objects are asked for, and then uses
// each object once against the server to show that it is bound to the connection's link.
TEST_F(ConnectionObjectsTest, WithTheModulesMakersCommandAndDBManagerAreWorkingObjects) {
  seams_.Install(&Global::SetCommandMaker, &Global::MakeCommand);
  seams_.Install(&Global::SetLinkObjectMaker, Global::LinkObjectKind::DBManager, &Global::MakeDBManager);
  OpenAs("root");
  if (HasFatalFailure()) return;
  CComPtr<IDispatch> made;
  ASSERT_EQ(Objects()->get_Command(&made), S_OK) << KxToUtf8(ErrorText());
  CComPtr<ICommand2> command;
  ASSERT_EQ(made->QueryInterface(KxIidOf<ICommand2>(), reinterpret_cast<void**>(&command)), S_OK);
  ASSERT_EQ(command->put_CommandText(Bstr(u"SELECT BG_BUG_ID FROM BUG")), S_OK);
  // The answer must be queued before Execute asks for it. Its second number, 4, is the one that
  // get_AffectedRows gives back below.
  Server().Enqueue("RunQuery", {.packets = {kxtest::FinalAnswer({kxtest::TypedItem::Pint(0), kxtest::TypedItem::Pint(4), kxtest::TypedItem::Str(""),
                                                         kxtest::TypedItem::Str("")})}});
  CComPtr<IDispatch> recordset;
  ASSERT_EQ(command->Execute(&recordset), S_OK) << KxToUtf8(ErrorText());
  LONG affected = 0;
  ASSERT_EQ(command->get_AffectedRows(&affected), S_OK);
  EXPECT_EQ(affected, 4);

  // Drops the command's reference before the pointer's address is handed out again; writing over a
  // held pointer would lose that reference.
  made = nullptr;
  ASSERT_EQ(Objects()->get_DBManager(&made), S_OK) << KxToUtf8(ErrorText());
  CComPtr<IDBManager> manager;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IDBManager>(), reinterpret_cast<void**>(&manager)), S_OK);
  Server().Enqueue("RemoveDatabase", {.packets = {kxtest::FinalAnswer({})}});
  ASSERT_EQ(manager->put_Domain(Bstr(u"D")), S_OK);
  ASSERT_EQ(manager->RemoveDatabase(Bstr(u"db")), S_OK) << KxToUtf8(ErrorText());
  EXPECT_EQ(Server().CallCount("RemoveDatabase"), 1u);
}

// The vectors are compared in order, so the sequence in which the lists give their names is tested
// as well as the names.
TEST_F(ConnectionObjectsTest, UsersAndGroupsAreNamedAsTexts) {
  OpenAs("bob");
  if (HasFatalFailure()) return;
  EXPECT_EQ(Names(&IKxConnection12::get_UsersList), (std::vector<std::u16string>{u"alice", u"bob", u"root"}));
  EXPECT_EQ(Names(&IKxConnection12::get_UserGroupsList),
            (std::vector<std::u16string>{u"KxAdmin", u"Project Manager", u"Developer", u"QATester", u"Viewer"}));
}

TEST_F(ConnectionObjectsTest, ProjectValuesComeFromTheSessionAndTheProject) {
  // The three folders lie inside the nested Session record, while SearchSupported stands beside it
  // at the top level of the connect reply.
  OpenAs("bob", {}, {{"Session", kxtest::WriteFieldRecord({{"SharedKxRepository", "\\\\srv\\share\\kx\\"},
                                                             {"VMRepository", "C:\\vm"},
                                                             {"TestRepository", "C:\\tests"}})},
                     {"SearchSupported", "Y"}});
  if (HasFatalFailure()) return;
  OutBstr path;
  ASSERT_EQ(Objects()->get_DirectoryPath(64, &path), S_OK) << KxToUtf8(ErrorText());
  // The folder was sent with a closing backslash and comes back without it.
  EXPECT_EQ(path.Text(), u"\\\\srv\\share\\kx");
  ASSERT_EQ(Objects()->get_VMRepository(&path), S_OK);
  EXPECT_EQ(path.Text(), u"C:\\vm");
  ASSERT_EQ(Objects()->get_TestRepository(&path), S_OK);
  EXPECT_EQ(path.Text(), u"C:\\tests");
  ASSERT_EQ(Objects()->get_DBName(&path), S_OK);
  EXPECT_EQ(path.Text(), u"DOM_PROJ_db");
  VARIANT_BOOL search = VARIANT_FALSE;
  ASSERT_EQ(Objects()->get_IsSearchSupported(&search), S_OK);
  EXPECT_EQ(search, VARIANT_TRUE);
  ASSERT_EQ(Connection()->Disconnect(), S_OK) << KxToUtf8(ErrorText());
  // Without a project the repository folders and the database name are null.
  ASSERT_EQ(Objects()->get_TestRepository(&path), S_OK);
  // The argument is what Text gives for a null string, which keeps null apart from an empty text.
  // The getters succeed with null here, whereas get_DirectoryPath below refuses without a project.
  EXPECT_EQ(path.Text(kxtest::kNull), kxtest::kNull);
  ASSERT_EQ(Objects()->get_DBName(&path), S_OK);
  EXPECT_EQ(path.Text(kxtest::kNull), kxtest::kNull);
  EXPECT_EQ(Objects()->get_DirectoryPath(64, &path), kNotConnected);
}

TEST_F(ConnectionObjectsTest, ObjectsOfLaterLayersAreNotAvailableWithoutTheirMakers) {
  OpenAs("bob");
  if (HasFatalFailure()) return;
  struct Case {
    // Member pointers let one loop ask for six different objects. The code is the same for all of
    // them, so the text is what shows that each getter names its own object.
    HRESULT (IKxConnection12::*getter)(IDispatch**);
    const char16_t* text;
  };
  const std::vector<Case> cases = {
      {&IKxConnection12::get_Rules, u"The rule manager is not available."},
      {&IKxConnection12::get_Analysis, u"The analysis is not available."},
      {&IKxConnection12::get_GraphBuilder, u"The graph builder is not available."},
      {&IKxConnection12::get_ExcelReportManager, u"The report manager is not available."},
      {&IKxConnection12::get_CrossProjectAPI, u"The cross-project interface is not available."},
      {&IKxConnection12::get_AlertManager, u"The alert manager is not available."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.text));
    CComPtr<IDispatch> object;
    // The inner parentheses are needed because a call binds tighter than the member-pointer
    // operator.
    EXPECT_EQ((Objects()->*c.getter)(&object), E_NOTIMPL);
    EXPECT_EQ(ErrorText(), c.text);
    EXPECT_EQ(object, nullptr);
  }
}

TEST_F(ConnectionObjectsTest, FieldsComeFromTheProjectsSystemFields) {
  kxtest::SeamGuard systemFields(&Global::SetSystemFieldsMaker, &SystemFieldsDouble::Make);
  Init();
  // The first half runs without a project and must be refused before the list is made. OpenAs at
  // its end can fail fatally, which is why the state is tested again before the second half.
  if (!HasFatalFailure()) {
    CComPtr<IList> fields;
    EXPECT_EQ(Objects()->get_Fields(Bstr(u"BUG"), &fields), kNotConnected);
    ASSERT_EQ(Connection()->ReleaseConnection(), S_OK);
    OpenAs("bob");
  }
  if (!HasFatalFailure()) {
    CComPtr<IList> fields;
    ASSERT_EQ(Objects()->get_Fields(Bstr(u"BUG"), &fields), S_OK) << KxToUtf8(ErrorText());
    CComVariant item;
    // Item 1 is the only one the double puts in: the table name it was asked for, so "BUG" in
    // gives "BUG" out.
    ASSERT_EQ(fields->get_Item(1, &item), S_OK);
    ASSERT_EQ(item.vt, VT_BSTR);
    EXPECT_EQ(kxtest::Text(item.bstrVal), u"BUG");
  }
}

TEST_F(ConnectionObjectsTest, SmallObjectsAndTheServerTime) {
  CComPtr<IDispatch> object;
  DATE now = 0;
  EXPECT_EQ(Objects()->get_ActionPermission(&object), static_cast<HRESULT>(0x80040640));  // 1600
  EXPECT_EQ(Objects()->get_ServerTime(&now), static_cast<HRESULT>(0x80040640));
  // The connection is still not initialised, so E_POINTER shows that the null output is tested
  // before the state.
  EXPECT_EQ(Objects()->get_ActionPermission(nullptr), E_POINTER);

  OpenAs("bob");
  if (HasFatalFailure()) return;
  // The text parser is made without a parameter engine: its members say so.
  ASSERT_EQ(Objects()->get_TextParam(&object), S_OK) << KxToUtf8(ErrorText());
  CComPtr<ITextParser> parser = object.try_as<ITextParser>();
  ASSERT_NE(parser, nullptr);
  LONG count = 0;
  EXPECT_EQ(parser->get_Count(&count), E_NOTIMPL);
  EXPECT_EQ(ErrorText(), u"The parameter engine is not available.");
  // The product information is made once and kept.
  CComPtr<IDispatch> first, second;
  ASSERT_EQ(Objects()->get_ProductInfo(&first), S_OK);
  ASSERT_EQ(Objects()->get_ProductInfo(&second), S_OK);
  // Equal pointers mean the very same object, not just an equal one.
  EXPECT_EQ(first, second);
  // A new action-permission object on every read.
  first.Release();
  // Both pointers are emptied before their addresses are passed to the getters again.
  second.Release();
  ASSERT_EQ(Objects()->get_ActionPermission(&first), S_OK);
  ASSERT_EQ(Objects()->get_ActionPermission(&second), S_OK);
  // The first object is still held while the second is made, so its address cannot be reused and
  // different pointers really mean two objects.
  EXPECT_NE(first, second);
  // The login said 2026-12-15 10:00:00 (OLE date 46371.41666...); the server time is not before it.
  ASSERT_EQ(Objects()->get_ServerTime(&now), S_OK);
  // 10:00 is 10 / 24 = 0.41666 of a day. The tolerance of 1e-6 day is about 0.09 seconds and
  // absorbs rounding in the conversion.
  EXPECT_GE(now, 46371.0 + 10.0 / 24.0 - 1e-6);
  // The upper bound is the following midnight, 14 hours after the login time, so a slow run still
  // passes while a wrong day does not.
  EXPECT_LT(now, 46372.0);
}

}  // namespace
