/*
 * Creates the shared data of a project, looks it up by key and takes it apart again, and serves
 * its tree managers and key mapping. A lookup copies a counted reference out of ProjectMap, and
 * the project data is deleted when the last such reference goes. The tree managers and the key
 * mapping are reached under the project data's own lock. Shutdown takes that lock in short
 * sections only, so that releases and calls into other objects run outside it.
 */
#include "connection/project_data.h"

#include <string_view>
#include <utility>
#include <vector>

#include "defects_seams.h"
#include "kx/com/comptr.h"
#include "runtime/constants/project_map.h"
#include "runtime/errors/make_error.h"

std::atomic<LONG> CProjectData::liveCount_{0};

namespace {

constexpr LONG kInvalidProjectData = 5010;
constexpr UINT kInvalidProjectDataText = 219;  // "Invalid project data pointer."

}  // namespace

// Defined here, where CProjectData is a complete type, so that delete runs its destructor;
// project_data_ref.h only declares the class.
CProjectDataHolder::~CProjectDataHolder() { delete object_; }

ProjectDataRef MakeProjectDataRef(CProjectData* data) { return ProjectDataRef(new CProjectDataHolder(data)); }

// The base classes are built before lock_ is initialised in the body, so their constructors may
// keep the reference but must not enter the lock.
CProjectData::CProjectData(const CBstr& sessionRecordText)
    : CProjectSubscriptions(lock_), CProjectCaches(lock_), settings_(sessionRecordText) {
  InitializeCriticalSection(&lock_);
  ++liveCount_;
}

CProjectData::~CProjectData() {
  // Shutdown keeps customization_ and alertManager_ set, so their references end in the lines
  // below. The lock is deleted only after Shutdown and these releases, which may still enter it.
  Shutdown();
  keyMapping_.clear();
  if (projectProperties_) projectProperties_->Release();
  if (customization_) customization_->Release();
  if (alertManager_) alertManager_->Release();
  treeManagers_.clear();
  if (systemFields_) systemFields_->Release();
  DeleteCriticalSection(&lock_);
  --liveCount_;
}

HRESULT CProjectData::FindByKey(const CBstr& projectKey, ProjectDataRef& out) {
  // The copy is made under the structure lock; the caller's old reference is dropped after it,
  // since dropping a last reference deletes a project data, which takes other locks.
  ProjectDataRef found;
  bool present = false;
  if (ProjectMap) {
    EnterCriticalSection(&ProjectMapStructure_CS);
    // Tested again inside the lock, because the map may have gone between the first test and the
    // entry.
    if (ProjectMap) {
      auto entry = ProjectMap->find(projectKey);
      if (entry != ProjectMap->end()) {
        found = entry->second;
        present = true;
      }
    }
    LeaveCriticalSection(&ProjectMapStructure_CS);
  }
  // On this path out keeps whatever reference it held before.
  if (!present) return Global::MakeKxError(kInvalidProjectData, kInvalidProjectDataText, GUID_NULL, GUID_NULL);
  out = found;
  return S_OK;
}

CBaseHierarchyTreeManager* CProjectData::GetHierarchyTreeManager(LONG entityTypeNumber) {
  DataLock guard(*this);
  auto found = treeManagers_.find(entityTypeNumber);
  if (found == treeManagers_.end()) {
    found = treeManagers_.emplace(entityTypeNumber, RefPtr<CBaseHierarchyTreeManager>(new CBaseHierarchyTreeManager))
                .first;
  }
  return found->second.Get();
}

void CProjectData::SetKeyMapping(const CBstr& key, const CBstr& value) {
  DataLock guard(*this);
  keyMapping_[key] = value;
}

void CProjectData::RemoveKeyMapping(const CBstr& key) {
  DataLock guard(*this);
  keyMapping_.erase(key);
}

void CProjectData::RemoveKeyMappingByValue(const CBstr& value) {
  DataLock guard(*this);
  for (auto entry = keyMapping_.begin(); entry != keyMapping_.end(); ++entry) {
    // Compares length and code units, so letter case counts here although it does not for keys:
    // the text "ab" does not remove a value "Ab".
    if (std::u16string_view(entry->second.GetString(), entry->second.GetLength()) ==
        std::u16string_view(value.GetString(), value.GetLength())) {
      keyMapping_.erase(entry);
      // The erased iterator must not be advanced, so the walk ends here. If two keys hold the
      // value, the second stays.
      return;
    }
  }
}

CBstr CProjectData::GetKeyMapping(const CBstr& key) {
  DataLock guard(*this);
  auto found = keyMapping_.find(key);
  return found == keyMapping_.end() ? CBstr(u"-1") : found->second;
}

void CProjectData::Shutdown() {
  ReleaseSystemFields();
  IDispatch* properties = nullptr;
  {
    DataLock guard(*this);
    // Taken out under the lock and released after it, so a last release runs no foreign code while
    // the lock is held.
    properties = std::exchange(projectProperties_, nullptr);
  }
  if (properties) properties->Release();
  StopPurgeThreads();
  // The cached entities go first: their last release unsubscribes them.
  EmptyCaches();
  // So are the folders of the folder trees, which hold the project data through their entity
  // data: released outside the project data's lock, before the subscriptions go.
  std::vector<RefPtr<CBaseHierarchyTreeManager>> trees;
  {
    DataLock guard(*this);
    // The copies keep the managers alive while their nodes are dropped without the lock; the
    // emptied managers stay in treeManagers_.
    for (auto& [number, tree] : treeManagers_) trees.push_back(tree);
  }
  for (RefPtr<CBaseHierarchyTreeManager>& tree : trees) tree->ForgetAllNodes();
  {
    DataLock guard(*this);
    keyMapping_.clear();
    ClearSubscriptions();
  }
  CComPtr<IUnknown> alertManager;
  {
    DataLock guard(*this);
    alertManager = alertManager_;
  }
  if (alertManager) {
    CComPtr<IAlertManagerInternal> internal;
    if (SUCCEEDED(alertManager.QueryInterface(&internal)) && internal) internal->ResetAlertList();
  }
  CComPtr<IProjectCustomization> customization;
  // Peeking gives only a root that already exists, so shutting down does not load a customization
  // just to close it.
  if (PeekCustomization(&customization) == S_OK) customization->CloseProject();
}
