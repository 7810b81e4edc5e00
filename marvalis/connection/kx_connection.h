// CKxConnection (coclass KxConnection): the root object of the object model. One connection talks
// to one server: it creates the transport (JWebRemApiLink for "http://" and "https://" addresses),
// proves itself to it with the nonce handshake, applies its connection settings, opens the server
// session and reads the server's parameters. It relays the transport's progress and request
// notices to its own event sinks and fires its server events, which a sink may veto.
//
// Members are split by concern over kx_connection*.cpp: state and small properties (this file's
// .cpp), initialisation and the transport's life (_init), the settings forwarded to the transport
// (_transport), the server settings read at initialisation (_server_settings), the caller
// handshake (_nonce), the performance monitor (_monitor), the project's common and user
// settings (_settings), login and logout (_login), the project connection (_project), and the
// state refresh with the domain and project lists (_lists). The members are grouped here by
// concern; which version of the dual chain IKxConnection .. IKxConnection12 declares a member is
// the interface description's business (idl/marvalis/connection_*.idl), and the class serves the
// whole chain through its one IDispatchImpl<IKxConnection12> part.
//
// Threads: a free-threaded object. The connection lock (the object's re-entrant critical section)
// guards every member but UsingProgress, the notice sinks and CreateBSTRMap, and is held across
// the server calls of InitConnection, ReleaseConnection and KeepConnection. Server events are fired
// with the lock held; their sinks run outside it (the firing takes it only to pick each sink).
// Progress and request notices never take it: they arrive on the thread of a server call (which
// may hold the lock) and on the transport's worker thread (while the caller may hold the lock and
// wait for that worker).
//
// The transport's notice point is advised with a small forwarder, not with the connection itself:
// the point keeps a counted reference to its sinks, and the connection holds the transport, so
// advising the connection would keep it alive for ever. The forwarder is cut off before the
// connection goes.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "connection/connection_events.h"
#include "connection/kx_base.h"
#include "connection/kx_connection_factory_list.h"
#include "connection/link_connection.h"
#include "connection/settings_cache.h"
#include "connection/tarn_token_holder.h"
#include "connection_class.h"
#include "connection_further.h"
#include "connection_object.h"
#include "connection_project_descriptor.h"
#include "connection_seams.h"
#include "connection_settings_object.h"
#include "connection_tokens.h"
#include "customization_policy.h"
#include "customization_root.h"
#include "ferrant_api.h"
#include "kx/com/coclass.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/com/connection_point.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/strings/cbstr.h"

class CConnectionNoticeForwarder;
class CFRec;

class CKxConnection : public ISupportErrorInfo,
                      public CConnectionNotifyRelay<CKxConnection>,
                      public _IPerformanceMonitorHelper,
                      public IDispatchImpl<IKxConnection_CreateMap>,
                      public IDispatchImpl<IKxConnection12>,
                      public IConnectionPointContainerImpl<CKxConnection>,
                      public CProxy_DIProgressEvents<CKxConnection>,
                      public CProxy_DIRequestReporterEvents<CKxConnection>,
                      public CProxy_DIZelEvents<CKxConnection>,
                      public IDispatchImpl<IUnitTestSupport>,
                      public CKxBase,
                      public ISelfServicePasswordReset,
                      public _ISupportClearDataCache,
                      public IKxConnection_Internal,
                      public _IDateConverter2,
                      public IDispatchImpl<IKxConnection_SendMailWithCC>,
                      public _IKxConnectionAccess,
                      public ILinkConnection,
                      public CComObjectRootEx<CComMultiThreadModel>,
                      public CComCoClass<CKxConnection> {
  KX_COCLASS(CKxConnection, KxConnection)

 public:
  // The interfaces the type library cannot name for the class: the transport's notice sinks
  // (another library's) and the connection-point container.
  typedef KxMapEntries<KxMapEntry<IKxProgressNotify>, KxMapEntry<IRequestReporter>,
                       KxMapEntry<IConnectionPointContainer>>
      KxHandEntries;

  BEGIN_CONNECTION_POINT_MAP(CKxConnection)
    CONNECTION_POINT_ENTRY(DIID__DIProgressEvents)
    CONNECTION_POINT_ENTRY(DIID__DIZelEvents)
    CONNECTION_POINT_ENTRY(DIID__DIRequestReporterEvents)
  END_CONNECTION_POINT_MAP()

  // The client type every connection starts with.
  static constexpr const WCHAR* kDefaultClientType = u"Marvalis";

  CKxConnection();
  ~CKxConnection() override;
  HRESULT FinalConstruct();
  // Ends an open project without events, then closes the server connection with its events (its
  // failure is dropped, whatever the reconnect lock says), unregisters the connection from the
  // performance monitor and cuts off the transport's notices.
  void FinalRelease();

  // ---- state (kx_connection.cpp) ----
  HRESULT get_Connected(VARIANT_BOOL* pVal) override;
  // S_FALSE and null while not connected.
  HRESULT get_ServerName(BSTR* pVal) override;
  HRESULT get_ServerURL(BSTR* pVal) override;
  HRESULT get_ServerAddress(BSTR* pVal) override;
  HRESULT get_DomainName(BSTR* pVal) override;
  HRESULT get_Brand(BSTR* pVal) override;
  HRESULT get_BrandDisplayName(BSTR* pVal) override;
  HRESULT get_AllowReconnect(VARIANT_BOOL* pVal) override;
  // Accepted (else 1300 with string 258) when the user session's login info is privileged or
  // nested, or, without a user session, once a client type was put.
  HRESULT put_AllowReconnect(VARIANT_BOOL newVal) override;
  HRESULT get_UsingProgress(VARIANT_BOOL* pVal) override;
  HRESULT put_UsingProgress(VARIANT_BOOL newVal) override;
  HRESULT put_ClientType(BSTR newVal) override;
  HRESULT put_ClientVersion(BSTR newVal) override;

  // ---- initialisation and release (kx_connection_init.cpp) ----
  // Both end an open project first, without events or server call (EndProjectQuietly).
  HRESULT InitConnection(BSTR ServerName, BSTR DomainName, BSTR DomainPswd) override;
  HRESULT InitConnectionEx(BSTR ServerName) override;
  HRESULT ReleaseConnection() override;

  // ---- transport settings (kx_connection_transport.cpp) ----
  HRESULT get_KeepConnection(VARIANT_BOOL* pVal) override;
  HRESULT put_KeepConnection(VARIANT_BOOL newVal) override;
  HRESULT SetServerCredentials(BSTR UserName, BSTR Password) override;
  HRESULT SetProxyCredentials(BSTR URL, LONG Port, BSTR UserName, BSTR Password) override;
  HRESULT ApplyClientCert(VARIANT CertContext) override;
  HRESULT SetExecutionMode(KxAPI_EXECUTION_MODES Mode) override;
  HRESULT ApplyCookie(BSTR Cookie) override;
  HRESULT SetBasicAuthHeaderMode(KxAPI_BASIC_AUTH_HEADER_MODES Mode) override;
  HRESULT UseInstanceCache() override;
  // Keeps a clone of the given settings, replacing the connection's under the connection lock.
  HRESULT ImportConnectionSettings(IConnectionSettings* Settings) override;

  // ---- server settings (kx_connection_server_settings.cpp) ----
  HRESULT GetServerSetting(BSTR Name, BSTR* Value) override;
  HRESULT get_IsServerCompatible(VARIANT_BOOL* pVal) override;
  HRESULT InitAndCheckServerCompatibility(BSTR ServerName, VARIANT_BOOL* pVal) override;
  HRESULT get_ExternalAuthenticationEnabled(VARIANT_BOOL* pVal) override;
  HRESULT get_AsyncMailEnabled(VARIANT_BOOL* pVal) override;
  HRESULT put_AsyncMailEnabled(VARIANT_BOOL newVal) override;
  HRESULT get_IsSSPREnabled(VARIANT_BOOL* pVal) override;

  // ---- the caller handshake (kx_connection_nonce.cpp) ----
  HRESULT GetNonce(BSTR ClientType, BSTR* Nonce) override;
  HRESULT Validate(BSTR ClientType, BSTR ValidationCode) override;
  // Whether a caller handed back a nonce; never cleared (Command objects receive it).
  bool Validated();

  // ---- login and logout (kx_connection_login.cpp) ----
  // A user name holding "TAGRIN_NRM=" anywhere is a token login with the whole name as token.
  HRESULT Login(BSTR UserName, BSTR Password) override;
  HRESULT LoginEx(BSTR UserName, BSTR Password, IList** ProjectsList) override;
  HRESULT LoginWithAuthenticationToken(BSTR Token) override;
  HRESULT CreateSession() override;
  HRESULT CreateSessionEx(IList** ProjectsList) override;
  // Ends an open project first (its events fire; its user settings are not posted).
  HRESULT Logout() override;
  HRESULT get_LoggedIn(VARIANT_BOOL* pVal) override;
  HRESULT get_UserName(BSTR* pVal) override;
  // The login's password for a privileged session: protected with the user's data protection
  // unless the server switched that off at initialisation.
  HRESULT get_Password(BSTR* pVal) override;

  // ---- the project connection (kx_connection_project.cpp) ----
  HRESULT Connect(BSTR DomainName, BSTR ProjectName) override;
  HRESULT ConnectProject(BSTR ProjectName, BSTR UserName, BSTR Password) override;
  HRESULT ConnectProjectEx(BSTR DomainName, BSTR ProjectName, BSTR UserName, BSTR Password) override;
  HRESULT DisconnectProject() override;
  HRESULT Disconnect() override;
  HRESULT Reconnect(BSTR Password) override;
  HRESULT DisconnectLocally() override;
  HRESULT get_ProjectConnected(VARIANT_BOOL* pVal) override;
  HRESULT get_ProjectName(BSTR* pVal) override;
  HRESULT get_ConnectedProjectDescriptor(IProjectDescriptor** pVal) override;
  // The project data's customization root, loaded on first use and given this connection's link.
  HRESULT get_Customization(IDispatch** pVal) override;

  // ---- state refresh, domain and project lists (kx_connection_lists.cpp) ----
  // Asks the server whether the session, the login and the project still stand, and forgets what
  // does not. Takes no lock; its server calls bypass the session check for themselves only.
  HRESULT RefreshConnectionState() override;
  HRESULT get_ProjectsList(IList** pVal) override;
  HRESULT get_ProjectsListEx(BSTR DomainName, IList** pVal) override;
  HRESULT get_DomainsList(IList** pVal) override;
  HRESULT get_VisibleDomains(IList** pVal) override;
  HRESULT get_VisibleProjects(BSTR DomainName, IList** pVal) override;
  HRESULT GetAllVisibleProjectDescriptors(IList** ProjectsList) override;
  HRESULT get_LoginMetadata(BSTR* pVal) override;

  // The privileged-session test: a user session whose login is privileged or nested, or whose
  // group mask has its first group bit. Call under the lock.
  bool PrivilegedSession() const;
  // The testing-tool clients too old to log in: "FENNICK_TEST" below version 10, "SW-SCENARIO"
  // below 11 (the client type less a leading "super@", compared exactly).
  bool IsOutdatedTestingTool() const;

  // ---- performance monitor (kx_connection_monitor.cpp) ----
  HRESULT UpdateClientPerformanceData(BSTR Data, BSTR* Response) override;
  HRESULT SetPerformanceMonitor(IUnknown* Monitor) override;

  // ---- project settings (kx_connection_settings.cpp) ----
  // Connection lock; the state check (1600, 1001); EnsureSettingsLoaded, whose failure is
  // dropped; then a new settings object bound to the link, an empty user name and the
  // common-settings cache.
  HRESULT get_CommonSettings(IDispatch** pVal) override;
  // The same, with the session check too (1021), for the login info's user name and the
  // user-settings cache.
  HRESULT get_UserSettings(IDispatch** pVal) override;
  // Without user session 1021; else loads the shared settings when their cache is empty (a
  // failure is returned), then the user's private settings when theirs is empty.
  HRESULT EnsureSettingsLoaded();
  // Without user session 1021; else fills each empty cache from the connect reply's items
  // "GetCommonSettingsPublic" and "GetCommonSettingsPrivate". S_OK when neither was there.
  HRESULT LoadSettingsFromReply(const CBstr& reply);
  // Empties both caches (a new project's settings are loaded afresh).
  void ClearSettingsCaches();
  // The user-settings cache at project disconnection: when it is not empty, its changes are
  // posted (when callServer is true) and it is emptied, also when the post failed; the post's
  // result is returned. A failed post is written to the log as an error naming the categories
  // whose changes were lost.
  HRESULT FlushUserSettings(bool callServer);
  // The caches, shared with the settings objects handed out.
  const RefPtr<CSettingsCache>& CommonCategories() const { return commonCategories_; }
  const RefPtr<CSettingsCache>& UserCategories() const { return userCategories_; }

  // ---- the project's factories (kx_connection_factories*.cpp) ----
  // Each factory property: log, connection lock, the state check (1600, 1001), then the link's
  // caching getter of its factory class (kx_connection_factory_list.h).
#define KX_DECLARE_FACTORY_PROPERTY(Property, FactoryClass) HRESULT get_##Property(IDispatch** pVal) override;
  KX_CONNECTION_FACTORY_PROPERTIES(KX_DECLARE_FACTORY_PROPERTY)
#undef KX_DECLARE_FACTORY_PROPERTY
  // The link's generic factory of the class id text; E_INVALIDARG for a text that is no class id.
  HRESULT get_ExtensionFactory(BSTR EntityClsid, IDispatch** pVal) override;
  // Always 1002 "Unsupported factory.", without log, lock or state check.
  HRESULT get_RootsAnalysisItemFolderFactory(IDispatch** pVal) override;
  HRESULT get_RootsAnalysisItemFactory(IDispatch** pVal) override;
  HRESULT get_RootsDashboardFolderFactory(IDispatch** pVal) override;
  HRESULT get_RootsDashboardPageFactory(IDispatch** pVal) override;
  // E_NOTIMPL.
  HRESULT get_VCS(IDispatch** pVal) override;
  HRESULT get_KxSettings(IDispatch** pVal) override;
  HRESULT get_ExtensionsManager(IDispatch** pVal) override;
  // Lock, the state and session checks (1600, 1001, 1021), then the link's test-plan tree manager.
  HRESULT get_TreeManager(IDispatch** pVal) override;
  // Lock, the state and session checks; then the test-lab folder factory through the connection's
  // own getter (null when that fails) and the link, handed to the test-set tree-manager maker.
  HRESULT get_TestSetTreeManager(IDispatch** pVal) override;
  // ExtensionFactory with the class id of each service entity.
  HRESULT get_ServiceFactory(IDispatch** pVal) override;
  HRESULT get_ServiceFolderFactory(IDispatch** pVal) override;
  HRESULT get_ServiceGroupFactory(IDispatch** pVal) override;
  HRESULT get_ServiceChangeFactory(IDispatch** pVal) override;
  // Lock, the state check (1600, 1001), then a new favorite folder / favorite factory.
  HRESULT GetCommonFavoriteFolderFactory(IDispatch** pVal) override;
  HRESULT GetCommonFavoriteFactory(IDispatch** pVal) override;

  // ---- end of the factories ----

  // ---- project objects and the action permission (kx_connection_objects*.cpp) ----
  // Lock; state check with session. The login parameter "DISABLE_COMMAND_INTERFACE" decides: "All"
  // refuses (1300, string 258); "ReadOnly" gives a read-only command to a member of a group named
  // in "COMMAND_INTERFACE_READ_ONLY_GROUPS" and refuses anybody else; "N" gives everybody a full
  // command; otherwise a user of the first group gets one, and any other user only when the project
  // property of that name allows it (Global::IsAllowedBySettingMask). Made by the command maker.
  HRESULT get_Command(IDispatch** pVal) override;
  // Lock; state check. A new action-permission object bound to the link.
  HRESULT get_ActionPermission(IDispatch** pVal) override;
  // Lock; state check with session; the privileged-session test (else 1300, string 258).
  HRESULT get_DBManager(IDispatch** pVal) override;
  // Lock; state check with session. The project's system fields' list of the table.
  HRESULT get_Fields(BSTR DataType, IList** pVal) override;
  // Lock; state check. A new text parser, not bound to the link.
  HRESULT get_TextParam(IDispatch** pVal) override;
  // Lock; state check. The names of the customization's users, and of its groups, as texts.
  HRESULT get_UsersList(IList** pVal) override;
  HRESULT get_UserGroupsList(IList** pVal) override;
  // No lock, no log; session (1021, the answer false). -1 when the module is visible to one of the
  // user's groups.
  HRESULT get_ModuleVisible(LONG ModuleID, VARIANT_BOOL* pVal) override;
  // No lock; state check. Without user session only once a client type was put (else 1300,
  // string 289), with empty paths; with one, the client path is the cache folder and the
  // session's project folder id.
  HRESULT get_ExtendedStorage(IDispatch** pVal) override;
  // No lock; state check with session. The project data's folder of the directory kind.
  HRESULT get_DirectoryPath(LONG nType, BSTR* pVal) override;
  // Lock; state check with session. Made by the rule manager's maker.
  HRESULT get_Rules(IDispatch** pVal) override;
  // Lock; state check with session. The project data's alert manager.
  HRESULT get_AlertManager(IDispatch** pVal) override;
  // Lock; state check. Made by the analysis maker.
  HRESULT get_Analysis(IDispatch** pVal) override;
  // No lock, no checks, no log: made by their makers, bound to the link.
  HRESULT get_GraphBuilder(IDispatch** pVal) override;
  HRESULT get_ExcelReportManager(IDispatch** pVal) override;
  HRESULT get_CrossProjectAPI(IDispatch** pVal) override;
  // No lock, no checks, no log: the product information, made on first use and kept.
  HRESULT get_ProductInfo(IDispatch** pVal) override;
  // Lock; state check with session.
  HRESULT get_ProjectProperties(IDispatch** pVal) override;
  HRESULT get_DBType(BSTR* pVal) override;
  // Lock; state check; null without session.
  HRESULT get_DBName(BSTR* pVal) override;
  HRESULT get_TestRepository(BSTR* pVal) override;
  HRESULT get_CheckoutRepository(BSTR* pVal) override;
  HRESULT get_ViewsRepository(BSTR* pVal) override;
  HRESULT get_VcsDbRepository(BSTR* pVal) override;
  // Lock; state check with session.
  HRESULT get_VMRepository(BSTR* pVal) override;
  HRESULT get_ReportRole(BSTR* pVal) override;
  // No lock, no log; state check with session.
  HRESULT get_IsSearchSupported(VARIANT_BOOL* pVal) override;
  // Lock; the get checks only the session (1021), the put the whole state.
  HRESULT get_IgnoreHtmlFormat(VARIANT_BOOL* pVal) override;
  HRESULT put_IgnoreHtmlFormat(VARIANT_BOOL newVal) override;
  // No lock; state check. The link's server time.
  HRESULT get_ServerTime(DATE* pVal) override;

  // The read-only membership test of Command: whether the login user is in one of the groups of
  // "COMMAND_INTERFACE_READ_ONLY_GROUPS", through the customization the project data holds (not
  // made or loaded here). A failing call raises. Call under the lock.
  bool IsReadOnlyCommandUser();
  // ---- end of the project objects ----

  // ---- server services and mail conditions (kx_connection_services*.cpp) ----
  // Mail (kx_connection_services_mail.cpp): the mail request record through the transport's
  // SendMail, or the framed form through the server function "SendFramedMail".
  HRESULT SendMail(BSTR SendTo, BSTR SendFrom, BSTR Subject, BSTR Message, VARIANT attachArray,
                   BSTR bsFormat) override;
  HRESULT SendMailEx(BSTR SendTo, BSTR SendFrom, BSTR Subject, BSTR Message, LONG Option, VARIANT attachArray,
                     BSTR bsFormat) override;
  HRESULT SendFramedMail(BSTR SendTo, BSTR SendFrom, BSTR Subject, BSTR Message, VARIANT attachArray) override;
  HRESULT SendFramedMailEx(BSTR SendTo, BSTR SendFrom, BSTR Subject, BSTR Message, LONG Option,
                           VARIANT attachArray) override;
  // IKxConnection_SendMailWithCC.
  HRESULT SendMailWithCC(BSTR SendTo, BSTR CCTo, BSTR SendFrom, BSTR Subject, BSTR Message, VARIANT attachArray,
                         BSTR bsFormat) override;
  // Run purging (kx_connection_services_purge.cpp): the RUN and STEP delete rights and the right
  // to change TC_STATUS are checked first; the purged runs leave the project's caches.
  HRESULT PurgeRuns(BSTR TestSetFilter, LONG KeepLast, VARIANT DateUnit, LONG UnitCount,
                    VARIANT_BOOL StepsOnly) override;
  HRESULT PurgeRuns2(BSTR TestSetFilter, BSTR RunFilter, LONG KeepLast, VARIANT DateUnit, LONG UnitCount,
                     VARIANT_BOOL StepsOnly) override;
  // The user's account (kx_connection_services_account.cpp). ChangePassword commits the new
  // password through the customization and keeps it in the login info only when that succeeded.
  HRESULT ChangePassword(BSTR OldPassword, BSTR NewPassword) override;
  HRESULT SynchronizeFollowUps(BSTR Password) override;
  HRESULT ConnectToVCSAs(BSTR UserName, BSTR Password, BSTR CopyDesStep) override;
  // Parameters, versions and extensions (kx_connection_services_params.cpp).
  HRESULT get_KxParams(BSTR Request, BSTR* pVal) override;
  HRESULT GetKxParamsNames(IList** Names) override;
  HRESULT GetKxVersion(BSTR* MajorVersion, BSTR* BuildNum) override;
  HRESULT GetKxVersionEx(BSTR* MajorVersion, BSTR* MinorVersion, BSTR* MinorMinorVersion, BSTR* BuildNum) override;
  // Mode 0: every extension of the project; 1: the enabled ones.
  HRESULT GetExtensions(LONG Mode, IList** Extensions) override;
  // A new list of extension data objects, one per extension record of the text, with their
  // modules and dependencies. Call under the lock.
  HRESULT BuildExtensionList(const CBstr& text, IList** list);
  // A new mail-conditions object bound to the link (kx_connection_services_mail_conditions.cpp).
  HRESULT get_MailConditions(IDispatch** pVal) override;

  // ---- end of the server services ----

  // ---- further services and the internal interfaces (kx_connection_further*.cpp) ----
  // State check with project (1600, 1001, 1021) under the lock; a new tree manager over the
  // project's folder registry of entity type 42 or 45 (1002, string 390, when it has none).
  HRESULT get_ApplicationEntityTreeManager(IDispatch** pVal) override;
  HRESULT get_ChangeEntityTreeManager(IDispatch** pVal) override;
  // Made, given the link and this connection and loaded on the first read; kept until the
  // connection goes. A failed first load is answered, the object stays kept.
  HRESULT get_PolicyStatus(IDispatch** pVal) override;
  // Made and kept the same way, loaded on every read.
  HRESULT get_TemplateManager(IDispatch** pVal) override;
  HRESULT get_ReportManager(IDispatch** pVal) override;
  HRESULT get_BusinessViewsExcelReportManager(IDispatch** pVal) override;
  // Base64 (one line) of the UTF-16LE XML set "ZnApplicativeSessionCookie" holding the login
  // session's id and key; S_FALSE and null without user session.
  HRESULT get_ApplicativeSessionCookie(BSTR* pVal) override;
  // The server's reply texts of "CreateGrendiToken", "CreateLdapGrendiToken" and
  // "GetSessionToken", asked with an empty request through the session check.
  HRESULT get_AuthenticationToken(BSTR* pVal) override;
  HRESULT get_LDAPToken(BSTR* pVal) override;
  HRESULT get_SessionToken(BSTR* pVal) override;
  // The session ids as numbers: -1 for 0, for a text that is no decimal number, and (S_OK)
  // without user session.
  HRESULT get_LoginSessionId(LONG* pVal) override;
  HRESULT get_ProjectSessionId(LONG* pVal) override;
  // Not under the lock. "GetLastChangeTimeRequest" (exactly) goes out through the link's
  // single-call transport without the session check; the link's switch is never touched, so other
  // threads' calls keep their check. Every other name goes through the check.
  HRESULT GenericOneParamCall(BSTR FunctionName, BSTR Parameter, BSTR* Reply) override;
  HRESULT GenericOneParamStreamDownloadCall(BSTR FunctionName, BSTR Request, BSTR LocalFile, BSTR* Reply) override;
  // State check (1600, 1001) under the lock; "GetPuidsOfLinkedProjects" through the session check;
  // the reply's values as a list of texts. An empty link type sends no PROJECT_LINK_TYPE.
  HRESULT GetLinkedProjects(BSTR DomainName, BSTR ProjectName, BSTR LinkType, IList** ProjectsList) override;
  // ISelfServicePasswordReset: through the transport without the session check.
  HRESULT SSPRSendMail(BSTR Recipient) override;
  HRESULT SSPRChangePassword(BSTR NewPassword, BSTR Cipher, BSTR UserName) override;
  // _ISupportClearDataCache: 5010 when the session's project is not in the project map.
  HRESULT ClearDataCache(BSTR TableName) override;
  // _IDateConverter(2): state check with project (1600, 1001, 1021), then a new filter of the
  // connected project, whose member of the same name answers.
  HRESULT ConvertVisualToLogicalDate(BSTR Column, BSTR Condition, BSTR* Converted) override;
  HRESULT ConvertLogicalToVisualDate(BSTR Column, BSTR Condition, BSTR* Converted) override;
  HRESULT ConvertVisualToLogicalDateType(LONG DataType, VARIANT_BOOL AllowEqualsBeforeDateWord, BSTR Condition,
                                         BSTR* Converted) override;
  HRESULT ConvertLogicalToVisualDateType(LONG DataType, VARIANT_BOOL AllowEqualsBeforeDateWord, BSTR Condition,
                                         BSTR* Converted) override;
  // E_FAIL without user session; else S_OK when the login's server parameter "AUTHENTICATION" is
  // blank or "Zenthra" (any case), S_FALSE otherwise. The flag is set alike.
  HRESULT IsInternalAuthentication(bool* internal);

  // ---- end of the further services ----

  // ---- IUnitTestSupport ----
  HRESULT put_UnitTestEnviromentOption(LONG newVal) override;
  HRESULT put_UnitTestProfile(BSTR newVal) override;

  // ---- IKxConnection_CreateMap ----
  HRESULT CreateBSTRMap(IDispatch** Map) override;

  // ---- ISupportErrorInfo ----
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;

  // ---- _IKxConnectionAccess: the product information, made on first use ----
  HRESULT ProductInfo(IProductInfo2** info) override;

  // ---- ILinkConnection: what the server link's entities and factories reach ----
  VARIANT_BOOL Fire_OnAddingItem(BSTR objectType, VARIANT object) override;
  void Fire_OnAddItem(BSTR objectType, VARIANT object) override;
  void Fire_OnUpdateItem(BSTR objectType, VARIANT object) override;
  VARIANT_BOOL Fire_OnSettingItemValue(BSTR objectType, VARIANT object, BSTR fieldName, VARIANT* fieldValue) override;
  void Fire_OnSetItemValue(BSTR objectType, VARIANT object, BSTR fieldName, VARIANT fieldValue) override;
  VARIANT_BOOL Fire_OnGettingItemValue(BSTR objectType, VARIANT object, BSTR fieldName) override;
  void Fire_OnGetItemValue(BSTR objectType, VARIANT object, BSTR fieldName, VARIANT* fieldValue) override;
  VARIANT_BOOL Fire_OnUpdatingItem(BSTR objectType, VARIANT object) override;
  VARIANT_BOOL Fire_OnDeletingItem(BSTR objectType, VARIANT object) override;
  void Fire_OnDeleteItem(BSTR objectType) override;
  void SetTransferWord(LONG value) override { CProxy_DIProgressEvents<CKxConnection>::SetTransferWord(value); }
  HRESULT ConnectionObject(IDispatch** connection) override;

  // The server address as the connection keeps it: lower-cased; an "http://" or "https://"
  // address that names no "wcomsrv.dll" gets it appended (after a "/" when it ends otherwise);
  // an empty text is the computer's name.
  static CBstr NormalizeServerUrl(const CBstr& text);
  // The server URL less the endpoint: cut before the first "/wcomsrv.dll" found after position 0.
  static CBstr ServerUrlWithoutEndpoint(const CBstr& url);
  // The computer's name (at most 15 characters), empty when it cannot be read.
  static CBstr ComputerName();

 private:
  // The standard state check: 1600 while not connected, 1001 while the session is not
  // initialised, 1021 (when a project is needed) without a user session. Raises.
  void CheckState(bool needProject);
  // The transport for a call without the session check, under the lock; without a transport the
  // state check's error (the connection was never initialised for a server).
  CComPtr<IKxServerApi4> SessionFreeTransport();
  // A text member copied out under the lock when connected, else S_FALSE and null.
  HRESULT CopyStateText(BSTR* out, const CBstr& text);
  // The project's customization root (`Customization`) as ICustomization: its failure, or
  // E_NOINTERFACE.
  HRESULT CustomizationRoot(CComPtr<ICustomization>& customization);

  // ---- initialisation steps (kx_connection_init.cpp), all with the lock held ----
  HRESULT OpenTransport(BSTR serverName);
  HRESULT CreateTransport();
  static void AuthorizeTransport(IKxServerApi4* transport);
  void AdviseProgressSink();
  void UnadviseProgressSink();
  // Returns (never raises) the close's result: S_OK, a refusal or the transport's error.
  HRESULT CloseTransport(bool fireEvents);
  void CloseTransportSteps(bool fireEvents);
  void ReadServerParameters(BSTR reply);
  // The init request: "SERVER", the test-recording pair, "client_machine".
  void BuildInitRequest(CFRec& request);

  // ---- transport settings (kx_connection_transport.cpp) ----
  // Hands every set value of the settings object to the new transport; a getter's failure is
  // returned, a transport call's failure raised.
  HRESULT ConfigureTransport();
  // The settings object, referenced, read under the lock.
  CComPtr<IConnectionSettingsInternal> Settings();

  // ---- server settings (kx_connection_server_settings.cpp) ----
  void CopyServerSettings(const CFRec& reply);

  // ---- login and project steps, all with the lock held ----
  // Login's steps from the state check to the login request; the reply is handed back.
  HRESULT PasswordLogin(BSTR userName, BSTR password, bool retrieveAdditionalInfo, CBstr& reply);
  // Ends the open project: its two events, the user settings posted (callServer) and emptied,
  // the link's project part released. S_OK without project.
  HRESULT DoDisconnect(bool callServer);
  // Ends the project part without events, settings or server call: what is left when the server
  // connection itself goes (initialisation, release, the connection's end), so that the project
  // map does not keep the project counted for this connection.
  void EndProjectQuietly();
  // Drops what the connection kept of its project: the user session, the token holder, the
  // policy status, the template manager and the connected project's descriptor.
  void ForgetProject();
  // The names of the first record of a list reply, less the comma-separated excluded names.
  static HRESULT BuildStringList(const CBstr& reply, const CBstr& excluded, IList** list);
  // One project descriptor per record of the text.
  static HRESULT BuildProjectDescriptorList(const CBstr& text, IList** list);
  HRESULT SetConnectedProjectDescriptor(const CBstr& text);
  // The version-control view paths of the user session, from the "ClearCase" settings.
  HRESULT LoadVcsSettings(const CBstr& reply);

  // ---- performance monitor (kx_connection_monitor.cpp) ----
  void MonitorServerName(BSTR serverName);
  void MonitorRegister(bool registering);
  void ApplyMonitorConfiguration(const CFRec& record);
  void MonitorServerTime(const CFRec& record);

  // Init reply values.
  VARIANT_BOOL forceLoginSsl_ = VARIANT_FALSE;
  LONG loginSslPort_ = 0;
  VARIANT_BOOL ssprEnabled_ = VARIANT_FALSE;
  CBstr loginMetadata_;
  CBstr brand_;
  CBstr brandDisplayName_;
  CBstr supportedTestTypes_;
  VARIANT_BOOL noScrambling_ = VARIANT_FALSE;
  VARIANT_BOOL versionCompatible_ = VARIANT_FALSE;
  CBstr serverUrl_;
  CBstr serverAddress_;
  CBstr domainName_;
  VARIANT_BOOL externalAuthentication_ = VARIANT_FALSE;
  // Put without the lock, read under it: one atomic flag.
  std::atomic<VARIANT_BOOL> asyncMail_{VARIANT_FALSE};
  // The server settings by name (compared exactly), in name order.
  std::map<std::u16string, std::u16string> serverSettings_;

  CBstr clientType_;
  CBstr clientVersion_;
  VARIANT_BOOL connected_ = VARIANT_FALSE;
  VARIANT_BOOL allowReconnect_ = VARIANT_TRUE;
  VARIANT_BOOL initialised_ = VARIANT_FALSE;
  VARIANT_BOOL clientTypeSet_ = VARIANT_FALSE;
  VARIANT_BOOL keepConnection_ = VARIANT_FALSE;

  CComPtr<IProductInfo2> productInfo_;
  CComPtr<IKxPerformanceMonitor> monitor_;
  CComPtr<IConnectionPoint> progressPoint_;
  DWORD progressCookie_ = 0;
  CConnectionNoticeForwarder* forwarder_ = nullptr;  // counted; made at construction
  CBstr unitTestProfile_;
  LONG unitTestOption_ = -1;
  CBstr nonce_;
  BYTE validated_ = 0;
  CComPtr<IConnectionSettingsInternal> settings_;
  // The categories of the project's shared settings and of the user's private settings.
  RefPtr<CSettingsCache> commonCategories_ = CSettingsCache::Make();
  RefPtr<CSettingsCache> userCategories_ = CSettingsCache::Make();

  // What the project connection kept: the extension texts and the connected project's descriptor.
  CBstr extensionsAll_;
  CBstr extensionsEnabled_;
  CComPtr<IProjectDescriptor2> connectedProject_;
  // Attached to the user session while the server authenticates externally.
  std::unique_ptr<CTarnTokenHolder> tokenHolder_;

  // ---- state of the project's factories ----
  // The frame of every factory property (see above).
  HRESULT FactoryProperty(const char* getter, KxFactoryClass factoryClass, IDispatch** out);
  HRESULT ServiceFactory(const char* getter, const WCHAR* clsid, IDispatch** out);

  // ---- state of the project objects ----

  // ---- state of the server services ----
  // The steps shared by the mail members: the mail request record (CC empty when not given).
  void BuildMailRequest(CFRec& request, BSTR sendTo, BSTR ccTo, BSTR sendFrom, BSTR subject, BSTR message,
                        LONG option, const VARIANT& attachArray);
  HRESULT SendPlainMail(const char* logName, BSTR sendTo, BSTR ccTo, BSTR sendFrom, BSTR subject, BSTR message,
                        LONG option, const VARIANT& attachArray, BSTR format);
  // Raises 1422 with string 362 unless the session may delete rows of the table.
  void CheckDeleteRight(const WCHAR* table);
  // Raises 1422 with string 362 unless the user may change TC_STATUS of TESTCYCL.
  void CheckTestInstanceRight();
  // Drops the purged runs from the project's caches and its subscriptions.
  void ForgetPurgedRuns(const CBstr& reply);

  // ---- state of the further services ----
  // Kept for the connected project only (released when it is disconnected).
  CComPtr<IPolicyStatus> policyStatus_;
  CComPtr<ITemplateManager> templateManager_;
  HRESULT TreeManager(const char* method, LONG entityTypeNumber, IDispatch** pVal);
  HRESULT ServerToken(const char* method, const WCHAR* function, BSTR* pVal);
  HRESULT SessionNumber(const char* method, bool project, LONG* pVal);
  // The filter of the connected project for a date conversion; raises the state check's errors.
  CComPtr<_IDateConverter2> DateConverter();
};
