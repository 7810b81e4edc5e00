// CProjectData: what every connection of the process shares for one opened project: its settings
// and repository folders, the per-project helpers made on first use (system fields,
// customization, alert manager, project properties, hierarchy tree managers), the key mapping of
// the test instances, and (with the caches and subscriptions) the project's caches. It is made by
// the first connection that opens the project (Global::EnterProjectMap), found again by the
// others, and shut down when the last of them disconnects (Global::LeaveProjectMap); it is
// deleted with its last counted reference.
//
// Locks, outermost first: a connection's lock, ProjectMap_CS, the project data's lock, then the
// customization holder's own lock, ProjectMapStructure_CS and the lock of one object or list cache
// (each held only for a few reads and writes of the holder, the map or the cache, calling nothing
// outside).
#pragma once

#include <atomic>
#include <map>
#include <unordered_map>

#include "connection/customization_maker.h"
#include "connection/hierarchy_tree_manager.h"
#include "connection/project_caches.h"
#include "connection/project_data_ref.h"
#include "connection/project_settings.h"
#include "connection/project_subscriptions.h"
#include "connection/system_fields_maker.h"
#include "kx/com/threading_model.h"
#include "kx/sync.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;
class CVersionedID;
class CBaselinedID;
struct IList;

// The change subscriptions (Subscribe .. NotifyAllOfKind) are the project data's own members
// through its CProjectSubscriptions part, and the project caches (objects by table, records by
// category, lists by connection and table) with their purge threads through its CProjectCaches
// part; both are guarded by the project data's lock. The caches go before the subscriptions, as
// a cached entity's last release unsubscribes it.
class CProjectData : public CProjectSubscriptions, public CProjectCaches {
 public:
  // Never fails on missing items of the record.
  explicit CProjectData(const CBstr& sessionRecordText);
  virtual ~CProjectData();
  CProjectData(const CProjectData&) = delete;
  CProjectData& operator=(const CProjectData&) = delete;

  // The entry of the key (compared without regard to case), found under the map's structure lock
  // only; for an unknown key the error 5010 "Invalid project data pointer." (0x80041392).
  static HRESULT FindByKey(const CBstr& projectKey, ProjectDataRef& out);
  // FindByKey with the project key of the link's user session.
  static HRESULT FindForLink(const CRemApiLinkXPtr& link, ProjectDataRef& out);

  // The number of connections of the process that hold the project open; 1 after construction.
  // Read and changed under ProjectMap_CS.
  LONG ConnectionCount() const { return connectionCount_; }
  LONG AddConnection() { return ++connectionCount_; }
  LONG RemoveConnection() { return --connectionCount_; }

  // The project data's lock (re-entrant).
  void Lock() { EnterCriticalSection(&lock_); }
  void Unlock() { LeaveCriticalSection(&lock_); }
  typedef CComCritSecLock<CProjectData> DataLock;

  const CProjectSettings& Settings() const { return settings_; }

  // ---- System fields ----
  // The project's system fields, counted, built bound to the caller's link on first use; an
  // existing object whose link has lost its user session gets the caller's link. A maker that
  // fails or throws leaves no object (the next call tries again) and its failure is answered.
  HRESULT SystemFields(const CRemApiLinkXPtr& link, IProjectSystemFields** fields);
  // Drops the project data's reference; holders of earlier references keep their object.
  void ReleaseSystemFields();
  // The system fields built so far, counted, without building them: S_FALSE and null when none.
  HRESULT PeekSystemFields(IProjectSystemFields** fields);

  // ---- Customization ----
  // The customization root, counted; made, initialised and loaded on first use, and given the
  // caller's link on every call. With permissions, the root's permissions section too, counted.
  // A root that cannot be made, initialised or loaded is not kept: the failure is answered and the
  // next call starts again.
  HRESULT GetCustomization(const CRemApiLinkXPtr& link, IProjectCustomization** root,
                           IDispatch** permissions = nullptr);
  // The root made so far, counted, without making it: E_POINTER for a null out, E_FAIL when none.
  HRESULT PeekCustomization(IProjectCustomization** root);
  // FindByKey, then PeekCustomization; the first failure is answered. Takes only the map's
  // structure lock and the customization holder's lock.
  static HRESULT GetCustomizationByKey(const CBstr& projectKey, IProjectCustomization** root);
  // The customization list of the id (ICustomizationLists::List); 0x800403FE (1022) with error
  // information when the list cannot be read.
  HRESULT GetCustomizationList(LONG listId, const CRemApiLinkXPtr& link, IDispatch** list);
  // The customization subtypes of an entity (an IList of ICustomizationSubtype objects).
  HRESULT GetEntityCustomizationSubtypes(const CBstr& entityName, const CRemApiLinkXPtr& link, IList** subtypes);
  // A new plain list (Global::CreatePlainList) of the entity subtypes of the entity's
  // customization subtypes, in their order, as VT_DISPATCH items. E_FAIL for an item that is not
  // a customization subtype object; the failures of the customization and of the list pass on.
  HRESULT GetEntitySubtypes(const CBstr& entityName, const CRemApiLinkXPtr& link, IList** subtypes);
  // The entity subtype of the customization subtype whose ID is subtypeId (ignoring case); 5100
  // "The specified subtype does not exist." when none matches, E_FAIL for an item that is not a
  // customization subtype, 5000 for an exception.
  HRESULT GetEntitySubtype(const CBstr& entityName, const CBstr& subtypeId, const CRemApiLinkXPtr& link,
                           IDispatch** subtype);

  // ---- Alert manager ----
  // The alert manager, made bound to the caller's link on first use.
  HRESULT GetAlertManager(const CRemApiLinkXPtr& link, IDispatch** manager);
  void ReleaseAlertManager();

  // ---- Project properties ----
  // The project-properties object of the DATACONST record, made on first use.
  HRESULT get_ProjectProperties(IDispatch** properties);

  // ---- Hierarchy tree managers ----
  // The manager of the entity type number, made empty on first use. Not counted: the project data
  // keeps it until it is deleted.
  CBaseHierarchyTreeManager* GetHierarchyTreeManager(LONG entityTypeNumber);

  // ---- Project caches (the rest is CProjectCaches) ----
  // Drops the entity from its table's object cache (the table found through the object-type
  // registry; nothing is dropped for an unknown type, or while caching is off), then delivers
  // event 16 with an empty text to the subscriber of {entityTypeNumber, id as text}. Answers the
  // delivery's result (1 when nothing is registered under the key).
  LONG DropCachedEntity(LONG entityTypeNumber, const VARIANT& id, CRemApiLinkXPtr* context);

  // ---- Key mapping (texts compared without regard to case) ----
  void SetKeyMapping(const CBstr& key, const CBstr& value);
  void RemoveKeyMapping(const CBstr& key);
  // Erases the first entry (in the table's order) whose value equals the text exactly.
  void RemoveKeyMappingByValue(const CBstr& value);
  // The stored value, or "-1" when the key is absent.
  CBstr GetKeyMapping(const CBstr& key);

  // ---- Storage paths (project_paths.cpp; the settings only, so no lock) ----
  // The folder of a directory kind: 0 DBPath, 1 BinDir, 2 TestRepository, 3 AttachmentRepository,
  // 4 OTHER_DIR, 8 CheckoutRepository, 16 ViewsRepository, 32 VcsDbRepository, 64
  // SharedKxRepository, 256 ResourceRepository; with 0x80 the shared variants: 128 SharedDBPath,
  // 129 SharedBinDir, 130 SharedTestRepository, 131 SharedAttachmentRepository, 132
  // OTHER_SHARE_DIR, 136 SharedCheckoutRepository, 144 SharedViewsRepository, 160
  // SharedVcsDbRepository, 192 SharedKxRepository. Any other kind: the empty text.
  CBstr GetDirectoryPath(LONG kind) const;
  // Rewrites a server-local path to its shared form. The pairs DBPath, TestRepository,
  // ViewsRepository, VcsDbRepository, CheckoutRepository, AttachmentRepository and BinDir (each to
  // its Shared folder) are tried in that order; the first whose local folder is not empty and
  // holds the path (letter case ignored; the path equals the folder or continues it with "\"; a
  // trailing "\" of the folder ignored) ends the search. Its shared folder, when not empty,
  // replaces the local folder at the path's start; an empty one leaves the path unchanged.
  void GetSharedPath(CBstr& path) const;
  // HistRepository + "\" + Global::BuildEntityStoragePath(id).
  CBstr GetEntityRepositoryPath(const CVersionedID& id) const;
  // BaselineRepository + "\" + Global::BuildIdStoragePath(id).
  CBstr GetEntityRepositorySubPath(const CBaselinedID& id) const;
  // The local folder of an attachment owner's files, below the client cache folder and the link's
  // project folder id (root): for a key that is no extensible id text root\Attach\<table><key>;
  // for a baselined id root\baseline\<BuildIdStoragePath>; for a versioned id
  // root\hist\<BuildEntityStoragePath>; for a plain id root\Attach\<table>\<number>. Raises
  // _com_error: 1021 without user session, the cache folder's failure (ERROR_DISK_FULL when no
  // folder has room), E_INVALIDARG when the table, the key or the id's type would not stay one
  // folder name.
  CBstr GetAttachmentCachePath(const CRemApiLinkXPtr& link, const CBstr& ownerTable, const CBstr& ownerKey) const;

  // The last disconnection's clean-up, in this order: the system fields, the project-properties
  // reference, the stop flag and the purge threads (woken and joined), the caches, the folders of
  // the hierarchy tree managers, the key mapping and the subscription maps, the alert manager's alert list, the customization's
  // project-close step. Harmless when repeated. The caller holds none of the project data's locks
  // (the purge threads need the project data's lock to finish a sweep).
  void Shutdown();

  // The number of project data objects alive in the process.
  static LONG LiveCount() { return liveCount_.load(); }

 private:
  void StoreCustomization(IProjectCustomization* root);
  void ForgetCustomization(IProjectCustomization* root);
  // Takes the project data's lock.
  HRESULT EnsureCustomization(const CRemApiLinkXPtr& link, IProjectCustomization** root);

  static std::atomic<LONG> liveCount_;

  LONG connectionCount_ = 1;
  CRITICAL_SECTION lock_;
  const CProjectSettings settings_;
  IProjectSystemFields* systemFields_ = nullptr;
  std::map<LONG, RefPtr<CBaseHierarchyTreeManager>> treeManagers_;
  // The customization holder has a lock of its own: sections working inside the root's lock reach
  // the root through PeekCustomization and GetCustomizationByKey while GetCustomization, under the
  // project data's lock, may be calling into the root.
  CComAutoCriticalSection customizationLock_;
  typedef CComCritSecLock<CComAutoCriticalSection> CustomizationLock;
  IProjectCustomization* customization_ = nullptr;
  IUnknown* alertManager_ = nullptr;
  IDispatch* projectProperties_ = nullptr;
  std::unordered_map<CBstr, CBstr, cbstr_hash, cbstr_is_equal> keyMapping_;
};
