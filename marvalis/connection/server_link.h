// CRemApiLinkXPtr, the server link: the small value object through which the connection and
// every factory, entity and helper object of one connection reach the transport. A link holds a
// counted reference on the transport's IKxServerApi4, the session-check switch, a counted
// reference on the context shared by its copies (remapi_context.h) and the extension service
// provider this copy made.
//
// Copies share the transport and the context of the link they were copied from; KxapiInitEx gives
// the link a new context, so copies made before keep the old one. A link is not locked: the object
// that embeds it serialises its use. Pass it as `const CRemApiLinkXPtr&`.
//
// Failures of members that return nothing are raised as _com_error; calls of the transport raise
// KxInterfaceError naming the interface that failed (server_link_calls.h).
#pragma once

#include "kx/windows.h"

class CBstr;
class CFRec;
struct IList;
struct IKxServerApi4;
class CRemApiContext;
class CKxUserSession;
class CLoginInfo;
class CProjectExtensions;
class ILinkConnection;

class CRemApiLinkXPtr {
 public:
  CRemApiLinkXPtr();
  CRemApiLinkXPtr(const CRemApiLinkXPtr& other);
  CRemApiLinkXPtr& operator=(const CRemApiLinkXPtr& other);
  virtual ~CRemApiLinkXPtr();

  // The session check: unless the switch skips it, raises 0x800403FD "Project is not connected."
  // while the context holds no user session or the session's login info has an empty user name;
  // then raises E_POINTER without a transport. Returns the transport.
  IKxServerApi4* operator->() const;
  // The transport for one call that must work without an open project (generic calls, the
  // connection's state refresh): no session check, the switch untouched. Null without transport.
  IKxServerApi4* ServerApiForOneCall() const { return transport_; }

  // Binds the transport (a new reference is taken before the old one is released).
  void BindTransport(IKxServerApi4* transport);
  // The session-check switch: true skips the check of operator->.
  bool SkipsSessionCheck() const { return skipSessionCheck_; }
  void SetSkipSessionCheck(bool skip) { skipSessionCheck_ = skip; }

  CRemApiContext* Context() const { return context_; }
  CKxUserSession* UserSession() const;  // null without context or session
  CLoginInfo* LoginInfo() const;        // null without context or login info

  // Gives the link a new empty context knowing `connection`, then initialises the transport for
  // the server (its KxapiInitEx; the reply is handed back unread). E_OUTOFMEMORY is raised, and
  // the link left without context, when no context can be made; E_POINTER without transport.
  void KxapiInitEx(BSTR serverAddress, BSTR* reply, ILinkConnection* connection);

  // Ends the project part of the session: waits at most 20000 ms for the project's loader thread
  // (before any lock), asks the server when callServer is true, then always uncounts the
  // connection in the project map (once per user session), drops the factory cache, empties the
  // extension registry and the provider; a transport error, else a missing user session (1021),
  // is raised after that.
  void DisconnectProject(bool callServer);

  void ReleaseUserSession();
  void ReleaseLoginInfo();
  void ReleaseFactoryCache();

  // Binds a newly created factory to the connected project through its link binding
  // (factory_binding.h). Returns, never raises: 1021 without user session or project entry,
  // E_NOINTERFACE for a factory that cannot be bound, else the binding's result.
  HRESULT SetProjectData(IDispatch* factory) const;

  // The client's local cache folder (Global::GetCacheFolder, where a configured folder always
  // wins), with a computed choice kept as the setting exactly when the login info's field-check
  // bypass is off (also without login info). Its failure is raised as _com_error with error
  // information (HRESULT_FROM_WIN32(ERROR_DISK_FULL) when no folder has room). In project_paths.cpp.
  static CBstr GetClientCacheFolder(const CRemApiLinkXPtr& link);

  // The server's time now: its time at login plus the time elapsed since; 1021 without login info.
  HRESULT GetServerTime(DATE* date) const;
  // Moves a server date to local time (adds local now minus server now); 1021 without login
  // info, the date left as it was.
  HRESULT ServerTimeToLocal(DATE* date) const;

  // The transport's GenericStreamDownloadCall, the connection's transfer word cleared before and
  // after (also when the call raises).
  HRESULT GenericStreamDownloadCall(BSTR functionName, BSTR request, BSTR localFile, BSTR* reply) const;

  // ---- the session's requests (server_link_login.cpp, server_link_connect.cpp) ----
  // The common login sender: appends the client's version items (the connection's product
  // information, through the context's connection; their failure is returned before anything is
  // sent), sends the request text through the transport's Login without the session check, then
  // refuses a reply that reports a version mismatch (Global::CheckServerVersion). On success the
  // reply is the server's answer record. A transport failure raises (KxInterfaceError); E_POINTER
  // (raised) without transport.
  HRESULT Login(CFRec& request, CBstr& reply, const CBstr& serverAddress) const;
  // The project connection: 30001 (message 450) without login info; E_INVALIDARG (message 222)
  // for an empty domain name or a blank project name; nothing is sent then. Sends DOMAIN_NAME and
  // PROJECT_NAME through the transport's ConnectProject, makes the user session (replacing the
  // one held; the factory cache is dropped unless reconnecting), applies the reply's data
  // constants, opens `warnings` on the reply's "Warnings" value and enters the project in the
  // project map (counted once more unless reconnecting). A session held before that is still
  // counted is uncounted first, except by a reconnection to its own project, which keeps its count;
  // a reconnection after a disconnection counts the project again. The reply is handed out as soon
  // as the transport answered. A transport failure raises and leaves the context as it was.
  HRESULT ConnectProject(const CBstr& domainName, const CBstr& projectName, CFRec& warnings, CBstr& reply,
                         bool reconnect) const;
  // The transport's Logout without the session check; S_OK, a failure raises.
  HRESULT Logout() const;

  // ---- thin forwards to the transport (server_link_forwards.cpp) ----
  // Each passes its arguments on unchanged; a failure raises (KxInterfaceError), E_POINTER
  // (raised) without transport. Only GetPuidsOfLinkedProjects goes through the session check.
  HRESULT GetProjectList(BSTR domainName, BSTR* list) const;  // the list is not rebuilt (0)
  HRESULT ConnectAsAdmin(BSTR request) const;
  HRESULT ChangeAdminPassword(BSTR request) const;
  HRESULT RemoveDatabase(BSTR domain, BSTR dbName, BSTR adminUser, BSTR adminPassword) const;
  HRESULT CreateDatabase(BSTR domain, INT dbType, BSTR dbName, BSTR createParameters, BSTR adminUser,
                         BSTR adminPassword) const;
  HRESULT GetKxParam(BSTR name, BSTR* value) const;
  HRESULT GetVisibleProjects(BSTR domainName, BSTR* list) const;
  // The generic server function "GetPuidsOfLinkedProjects".
  HRESULT GetPuidsOfLinkedProjects(BSTR request, BSTR* reply) const;
  // The connection's transfer word is `transferValue` during the call and 0 after it.
  HRESULT DownloadRepositoryFiles(BSTR request, BSTR localFolder, BSTR* reply, LONG transferValue) const;
  HRESULT UploadRepositoryFiles(BSTR request, BSTR localFolder, BSTR* reply) const;
  // These clear the transfer word before and after the call (also when it raises).
  HRESULT GetQueryResultByStream(BSTR request, BSTR localFile, BSTR* reply) const;
  // With the time-out named "EXCEL_REPORT_CONNECTION_TIMEOUT".
  HRESULT GenericStreamDownloadCallWithAlternativeTimeout(BSTR functionName, BSTR request, BSTR localFile,
                                                          BSTR* reply) const;

  // The login info's site parameters as a new list of their names (CLoginInfo::GetParameterNames).
  // Returns, never raises: 1021 without login info, E_POINTER for a null out.
  HRESULT GetServerParameters(IList** parameters) const;

  // The connection's item events; nothing is fired without a connection, and the adding verdict
  // is then VARIANT_TRUE (-1).
  VARIANT_BOOL Fire_OnAddingItem(BSTR objectType, VARIANT object) const;
  void Fire_OnAddItem(BSTR objectType, VARIANT object) const;
  void Fire_OnUpdateItem(BSTR objectType, VARIANT object) const;
  // An entity's field and update events; without a connection every verdict is VARIANT_TRUE and
  // the value is left as it is.
  VARIANT_BOOL Fire_OnSettingItemValue(BSTR objectType, VARIANT object, BSTR fieldName, VARIANT* fieldValue) const;
  void Fire_OnSetItemValue(BSTR objectType, VARIANT object, BSTR fieldName, VARIANT fieldValue) const;
  VARIANT_BOOL Fire_OnGettingItemValue(BSTR objectType, VARIANT object, BSTR fieldName) const;
  void Fire_OnGetItemValue(BSTR objectType, VARIANT object, BSTR fieldName, VARIANT* fieldValue) const;
  // Whether the link has a connection to fire the item events to (so that a caller builds their
  // arguments only then).
  bool FiresItemEvents() const;
  VARIANT_BOOL Fire_OnUpdatingItem(BSTR objectType, VARIANT object) const;
  // A factory's removal events; without a connection every removal is allowed.
  VARIANT_BOOL Fire_OnDeletingItem(BSTR objectType, VARIANT object) const;
  void Fire_OnDeleteItem(BSTR objectType) const;

  // Makes the context's extension registry when missing, empties it and fills it through the
  // installed extensions loader (extensions_loader.h): its answer, S_FALSE without context or
  // loader (the registry then stays "not loaded").
  HRESULT LoadExtensions() const;
  // The registry when it exists and is loaded, else null.
  CProjectExtensions* GetExtensions() const;

  // The extension service provider of this link copy, made on first request by the installed
  // maker (extension_provider_maker.h); E_NOTIMPL "Extension service providers are not
  // available." while none is installed; E_POINTER for a null out (after the creation).
  HRESULT GetExtensionServiceProvider(IUnknown** provider);
  // The same as a new reference, null on failure.
  IUnknown* ExtensionServiceProvider();

 private:
  IKxServerApi4* RequireTransport() const;
  // Raises 0x800403FD "Project is not connected." with its error information.
  [[noreturn]] static void RaiseNotConnected();

  IKxServerApi4* transport_ = nullptr;
  bool skipSessionCheck_ = false;
  CRemApiContext* context_ = nullptr;
  IUnknown* extensionServiceProvider_ = nullptr;
};
