// CCustomization (coclass Customization): the customization root of one connected project. It
// creates the project's eighteen section objects (section_table.h), hands them out through its
// properties, tells whether anything changed, loads them from the server as one record and
// commits their changes as one record.
//
// The project data makes one root per project (the maker installed at module attach), calls
// Initialize and then LoadFirst, keeps it, and gives it every later caller's link
// (SetServerLink). Sections and their items find the root again by the project key.
//
// Threads: a free-threaded object. Its critical section (re-entrant) serialises the members with
// each other and with the reading of a received record. The rights of a commit and of
// IncrementServerVersion are worked out before that section is entered: asking the connection's
// action-permission service reaches the connection's and the project data's locks, which other
// threads hold while they enter this section.
//
// Files: the object, Initialize, the link and the release (customization.cpp); the section getters
// (customization_getters.cpp); IsChanged, Rollback, LoggedInUser, the versions and the action
// permission (customization_state.cpp); the table getters (customization_tables.cpp); the lock
// members (customization_lock.cpp). Loading and commit live in their own files: LoadFirst, Load,
// Commit, Commit2, CommitListsWithoutReload, ParseCustomizationRecord with its SectionReadContext,
// the section locks (WaitSection .. ReleaseLoadSemaphore) and the members of the block marked
// "loading and commit"; they also keep version_ up to date. The background loader lives in
// customization_loader.cpp, the section cache files in customization_cache.cpp. What a connection hands out is not the
// root itself but a CConnectionCustomization over it (connection_customization.h), which answers
// LoggedInUser and the commits as that connection's user.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "connection/customization_maker.h"
#include "customization/commit_rights.h"
#include "customization/customization_base.h"
#include "customization/customization_section.h"
#include "customization/load_locks.h"
#include "customization/section_table.h"
#include "customization_lists.h"
#include "customization_root.h"
#include "customization_sections.h"
#include "customization_users.h"
#include "kx/com/coclass.h"
#include "kx/com/comptr.h"
#include "kx/dispatch/dispatch_impl.h"
#include "runtime/com/x_multi_dual_impl.h"
#include "runtime/containers/lockable.h"
#include "runtime/strings/cbstr.h"

class CFRec;
class CTableFields;

class CCustomization : public XMultiDualImpl,
                       public CComObjectRootEx<CComMultiThreadModel>,
                       public CComCoClass<CCustomization>,
                       public KxSupportErrorInfoOf<CCustomization>,
                       public IDispatchImpl<ICustomization7>,
                       public IDispatchImpl<IObjectLockingSupport2>,
                       public CCustomizationBase,
                       public CLockable,
                       public ICustomizationSupportedEntitiesInternal,
                       public IProjectCustomization {
  KX_COCLASS(CCustomization, Customization)

 public:
  // The lock kind and key of the customization's server-side lock.
  static constexpr const WCHAR* kLockKind = u"CUSTOMIZATION";
  static constexpr LONG kLockKey = 0;

  CCustomization();
  ~CCustomization() override;
  CCustomization(const CCustomization&) = delete;
  CCustomization& operator=(const CCustomization&) = delete;

  // The breakdown-types section (no public property), as the section getters hand theirs out.
  virtual HRESULT GetBreakdownTypes(IDispatch** types);
  // When the project data still names this root, unlocks it and makes the project data forget it.
  virtual void FinalRelease();

  // ---- IProjectCustomization: what the project data calls ----
  // Binds the root to the link's project, clears the released flag and creates the sections
  // anew; then the loading state (load mode, section maps, locks). The first failure is answered.
  HRESULT Initialize(const CRemApiLinkXPtr& link) override;
  // The first load after Initialize (loading and commit).
  HRESULT LoadFirst() override;
  // Gives a copy of the link to the root and to the sections that take links.
  void SetServerLink(const CRemApiLinkXPtr& link) override;
  HRESULT GetDispatch(IDispatch** customization) override;
  // A new CConnectionCustomization over this root and the link (connection_customization.h).
  HRESULT GetDispatchForLink(const CRemApiLinkXPtr& link, IDispatch** customization) override;
  HRESULT GetPermissions(IDispatch** permissions) override;
  // ReleaseSections.
  void CloseProject() override;
  // From the permissions section's table metadata (customization_table_property.cpp).
  HRESULT GetTableProperty(const WCHAR* table, const WCHAR* property, BSTR* value) override;

  // The project-close step: only for a session whose accepted client type is one of the two user
  // interfaces ("Tarnwell Client UI", "Zenthra Client UI", any letter case) the root is marked
  // released (every checked member then fails with 5200) and drops its sections; for any other
  // client it stays usable.
  void ReleaseSections();
  // TRUE when the connection's action-permission service gives the logged-in user full
  // permission (2) for the action. Any failure on the way answers false. Never call it inside the
  // root's critical section.
  bool IsActionPermitted(const WCHAR* actionName);
  // The same for the user of the link's session.
  bool IsActionPermitted(const WCHAR* actionName, const CRemApiLinkXPtr& link);
  // Whether GetTablesByProperty("SUPPORTS_TEXT_SEARCH", "Y") lists the table (any letter case).
  bool IsTableTextSearchable(const WCHAR* tableName);
  // The section contract and the section name of a section; null while it does not exist.
  CCustomizationSection* Section(CustomizationSectionId id) const;
  bool IsReleased() const { return released_ != 0; }
  // Whether the session's client type is one of the two user-interface client types.
  static bool IsUserInterfaceClient(const WCHAR* clientType);

  // ---- IObjectLockingSupport, IObjectLockingSupport2 (customization_lock.cpp) ----
  HRESULT get_IsLocked(VARIANT_BOOL* locked) override;
  HRESULT LockObject(VARIANT_BOOL* locked) override;
  HRESULT UnLockObject() override;
  HRESULT GetLockParams(BSTR* userName, BSTR* machineName) override;

  // ---- ICustomization .. ICustomization7 ----
  HRESULT Load() override;    // loading and commit
  HRESULT Commit() override;  // loading and commit
  HRESULT get_Fields(ICustomizationFields** fields) override;
  HRESULT get_Lists(ICustomizationLists** lists) override;
  HRESULT get_Permissions(ICustomizationPermissions** permissions) override;
  HRESULT get_Users(ICustomizationUsers** users) override;
  HRESULT get_UsersGroups(ICustomizationUsersGroups** groups) override;
  HRESULT get_Actions(ICustomizationActions** actions) override;
  HRESULT get_Modules(ICustomizationModules** modules) override;
  HRESULT get_MailConditions(ICustomizationMailConditions** conditions) override;
  HRESULT get_ExtendedUDFSupport(VARIANT_BOOL* supported) override;
  HRESULT get_IsChanged(VARIANT_BOOL* changed) override;
  HRESULT Rollback() override;
  HRESULT get_Types(IDispatch** types) override;
  HRESULT get_EntityDataTables(BSTR* tables) override;
  HRESULT get_CustomizableEntitiesTables(IList** tables) override;
  HRESULT get_RBT(ICustomizationRBT** rbt) override;
  HRESULT get_Workflow(ICustomizationWorkflow** workflow) override;
  HRESULT get_EntityAttributes(ICustomizationEntityAttributes** attributes) override;
  HRESULT get_Relations(ICustomizationRelations** relations) override;
  HRESULT get_KPITypes(ICustomizationKPITypes** types) override;
  HRESULT get_SupportsMultivalueEntitiesTables(IList** tables) override;
  HRESULT get_SupportsKessaKPITypesEntitiesTables(IList** tables) override;
  HRESULT get_SupportsHistoryEntitiesTables(IList** tables) override;
  HRESULT get_SupportWorkflowEntitiesTables(IList** tables) override;
  HRESULT get_ReportProjectTemplates(ICustomizationReportProjectTemplates** templates) override;
  HRESULT get_EntitiesMetadata(ICustomizationEntitiesMetadata** metadata) override;
  HRESULT get_LoggedInUser(ICustomizationUser** user) override;
  HRESULT get_SupportsDataHidingFilterEntitiesTables(IList** tables) override;
  HRESULT get_Version(BSTR* version) override;
  HRESULT RetrieveServerVersion(BSTR* version) override;
  HRESULT Commit2() override;  // loading and commit
  HRESULT IncrementServerVersion() override;
  HRESULT get_BusinessViews(ICustomizationBusinessViews** views) override;
  HRESULT CommitListsWithoutReload() override;  // loading and commit

  // ---- As one connection sees the shared root ----
  // The members above that depend on who asks take the root's current link (the last one a
  // connection handed over); these take the asking connection's link instead. LoggedInUser is
  // the users section's user named by the link's session (kept per user name); the commits work
  // out the rights of that session's user and send through the link.
  HRESULT LoggedInUserOf(const CRemApiLinkXPtr& link, ICustomizationUser** user);
  HRESULT CommitThrough(const CRemApiLinkXPtr& link);
  HRESULT CommitListsThrough(const CRemApiLinkXPtr& link);
  HRESULT IncrementServerVersionThrough(const CRemApiLinkXPtr& link);

  // ---- ICustomizationSupportedEntitiesInternal (customization_tables.cpp) ----
  HRESULT GetTablesByProperty(BSTR propertyName, BSTR wantedValue, VARIANT* tables) override;

  // ---- Loading and commit: the record reader and the section locks ----
  struct SectionReadContext;
  // Reads a received (or cached) customization record into the sections in the fixed order.
  HRESULT ParseCustomizationRecord(const CBstr& text, SectionReadContext& context);
  // Waits for the section's mutex (a section without one: nothing); 1002 with string 679 on a
  // time-out.
  HRESULT WaitSection(const WCHAR* sectionName);
  // Releases the section's mutex (a section without one: nothing); 1002 with string 678 when the
  // release fails.
  HRESULT ReleaseSectionMutex(const WCHAR* sectionName);
  // The load semaphore; both do nothing in synchronous mode.
  HRESULT WaitLoadSemaphore();
  HRESULT ReleaseLoadSemaphore();
  // Closes (take) or opens the gates of every background section.
  void LockBackgroundSections(bool take);

 private:
  // One section: its contract, its object, and the interface the getters hand out (null for a
  // section that is not handed out).
  struct SectionSlot {
    CCustomizationSection* section = nullptr;
    CComPtr<IUnknown> object;
    CComPtr<IDispatch> handedOut;
  };

  // Holds the root's critical section for a scope, or until Unlock.
  class RootLock {
   public:
    explicit RootLock(CComAutoCriticalSection& section) : owner_(section) { Lock(); }
    ~RootLock() { Unlock(); }
    RootLock(const RootLock&) = delete;
    RootLock& operator=(const RootLock&) = delete;
    void Unlock() {
      if (held_) owner_.Unlock();
      held_ = false;
    }
    // Enters the section again after an Unlock.
    void Lock() {
      if (!held_) owner_.Lock();
      held_ = true;
    }

   private:
    CComAutoCriticalSection& owner_;
    bool held_ = false;
  };

  // Fails with 5200 and the error-code map's text while released.
  HRESULT CheckNotReleased();
  // The section getter's common steps (released check when asked, E_POINTER, the missing
  // section's 5200, the section's mutex); *out gets the handed-out interface iid, counted.
  HRESULT GetSection(CustomizationSectionId id, bool checkReleased, bool waitSection, REFIID iid, void** out);
  // Creates the sections of the table in order into the slots; the first failure releases the
  // sections made so far and is answered.
  HRESULT CreateSections();
  // Releases every section interface and forgets every section object and the logged-in user.
  void DropSections();
  // The "%s are not initialized." error of a section.
  HRESULT MissingSection(CustomizationSectionId id);
  // IsChanged's walk, under the critical section.
  HRESULT AskSectionsChanged(bool& changed);
  // The permissions section's table metadata; its missing-section error before it has any.
  HRESULT PermissionsTableMetadata(std::shared_ptr<const CTableFields>& tables);
  // A Supports... getter: GetTablesByProperty(property, "Y") as IList.
  HRESULT TablesWithProperty(const WCHAR* propertyName, bool checkReleased, IList** tables);
  // The server-side lock members' link, kind and key.
  CBstr LockUserName();
  // A copy of the root's current link, taken under the critical section.
  CRemApiLinkXPtr CurrentLink();
  // The logged-in user already found for the user name (any letter case), or null. Under the
  // critical section.
  ICustomizationUser* KnownLoggedInUser(const CBstr& userName) const;

  CComAutoCriticalSection lock_;
  volatile BYTE released_ = 0;
  SectionSlot sections_[kCustomizationSectionCount];
  CBstr version_;
  // The logged-in users found so far, by user name: one per user of the connections that share
  // the root.
  std::vector<std::pair<CBstr, CComPtr<ICustomizationUser>>> loggedInUsers_;

  // loading and commit
  typedef std::vector<std::pair<CBstr, CCustomizationPartDigest*>> SectionMap;
  // Prepares loading after the sections exist (Initialize step 5): the load mode, the two section
  // maps and the locks; 1002 with string 675 when a lock cannot be made. Reads the load time-out
  // once per process first.
  HRESULT PrepareLoading();
  // Drops the section maps, the mutexes, the load semaphore and the groups-read signal.
  void DropLoadingState();
  // Load of ICustomization, and the first load in synchronous mode: every section of both maps on
  // the caller's thread, the load semaphore held from the start until the answer is read. Its
  // success forgets a loader's failure.
  HRESULT LoadOnCallersThread();
  // The request: an item per section of the foreground map, then of the background map, each
  // holding the section's digest.
  CBstr BuildRequest() const;
  // The request of one map; with askLoggedInUser also the item Users = "LOAD_LOGGED_IN_USER".
  CBstr BuildRequestOf(const SectionMap& map, bool askLoggedInUser) const;
  // The loader (customization_loader.cpp). The first load in background mode: the semaphore, the
  // gates closed, the loader started, the foreground sections read here (the logged-in user asked
  // for alone while unknown); the semaphore stays taken for the loader to give back.
  HRESULT LoadFirstInBackground();
  struct LoaderStart;
  // Starts the loader suspended, hands its handle to the session, then lets it run; false (and
  // logged) when it cannot be started.
  bool StartLoader();
  static DWORD LoaderThreadProc(void* argument);
  // The loader's steps 2 to 7 on its thread.
  void RunLoader(LoaderStart& start);
  // Under the critical section: a failed background section load is kept (code and text) for the
  // getters of "Lists" and "Users"; S_OK forgets it.
  void KeepLoaderFailure(HRESULT hr, const CBstr& text);
  // The kept failure, as an error (S_OK without one). Takes the critical section.
  HRESULT LoaderFailure();
  // Waits for the gates of every background section (before the critical section).
  HRESULT WaitBackgroundGates();
  // The logged-in user from the Users item of an answer that asked for it alone.
  HRESULT ReadLoggedInUser(const CFRec& record);
  // The background read of one section: its gate opens right after the load, a failure is kept
  // and the read goes on.
  HRESULT ReadBackgroundSection(const CFRec& record, const SectionReadContext& context, const WCHAR* name);
  // A read context of the names of both maps.
  void MakeReadContext(SectionReadContext& context, bool resetWorkflow) const;
  // ParseCustomizationRecord's steps, under the critical section.
  HRESULT ResetWorkflowFlags();
  HRESULT ReadSection(const CFRec& record, const SectionReadContext& context, const WCHAR* name);
  void ParsePermissions(const CBstr& text);
  // The section cache files (customization_cache.cpp): the file of a section under the client
  // cache folder and the project's folder id, the folders made on the way (the project's one
  // owner-only); empty when FileCache is 0 or the path cannot be built.
  CBstr GetSectionCachePath(const WCHAR* sectionName);
  // A record of the cached texts of the sections, in their order (sections without a readable
  // file left out); empty when none is cached. Under the critical section.
  CBstr ReadCachedSections(const std::vector<CBstr>& sectionNames);
  // Writes a section's text from a server answer to its cache file (nothing for a cached record
  // or an empty text).
  void WriteSectionCache(const SectionReadContext& context, const WCHAR* sectionName, const CBstr& text);
  // Reads the cached sections of the context once per flag: the record of their files, read as
  // one that did not come from the server; the flag is set.
  void ConsultCache(SectionReadContext& context, bool& consulted);
  // Commit's steps: the rights before the critical section, the changes texts inside it.
  CustomizationCommitRights WorkOutCommitRights(const CRemApiLinkXPtr& link);
  HRESULT CollectChanges(const CustomizationCommitRights& rights, const CBstr& userName, CFRec& commit,
                         bool& fieldsChanged);
  HRESULT ChangesTextOf(const WCHAR* item, CBstr& text);
  HRESULT AskRBTForCommit();
  HRESULT CommitLocked(const CustomizationCommitRights& rights, const CRemApiLinkXPtr& link, bool& fieldsChanged);
  // The project data drops its system fields (after a commit that sent field changes).
  void ReleaseProjectSystemFields();
  // Cleared by Rollback; the cache files it stands for are not read yet. The loader's own flag
  // stands beside the caller's.
  bool cacheConsulted_ = false;
  bool loaderCacheConsulted_ = false;
  // The loader's failure, answered by the getters of its sections until a Load succeeds.
  HRESULT loaderFailure_ = S_OK;
  CBstr loaderFailureText_;
  SectionMap foregroundMap_;
  SectionMap backgroundMap_;
  CCustomizationLoadLocks loadLocks_;
};

namespace Global {

// The maker installed behind Global::CreateCustomization: a new, unbound root.
HRESULT MakeCustomization(IProjectCustomization** customization);

}  // namespace Global
