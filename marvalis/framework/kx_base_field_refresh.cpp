// Refresh and undo: forgetting the entity's values so that they are read again, and putting its
// changed fields back to the values they had before the changes (or to their saved defaults).
#include <vector>

#include "connection/project_data.h"
#include "framework/kx_base_field.h"
#include "runtime/constants/module_values.h"

HRESULT CKxBaseField::Refresh(const CRemApiLinkXPtr& link, bool dropCache) {
  LockGuard guard(*this);
  try {
    std::vector<CBstr> names;
    names.reserve(fields_.All().size());
    for (const auto& entry : fields_.All()) names.push_back(entry.first);
    for (const CBstr& name : names) fields_.Unload(name);
    for (LevelEntry& level : levels_) level.loaded = false;
    new_ = false;
    // A record younger than the refresh rate was fetched for this very refresh; it stays.
    if (dropCache && !projectData_.IsNull())
      projectData_->RemoveCachedData(TableName(), GetObjectKey(), Global::GetModuleValues().refreshRate);
    if (autoUnlock_ && Type().entityType_ != 0) return _UnLockObject(link);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseField::Undo() {
  LockGuard guard(*this);
  try {
    std::vector<CBstr> names;
    names.reserve(fields_.All().size());
    for (const auto& entry : fields_.All()) names.push_back(entry.first);
    for (const CBstr& name : names) fields_.Reset(name);
    return AfterUndo();
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

HRESULT CKxBaseField::_UndoField(const WCHAR* name) {
  if (!name) return E_POINTER;
  LockGuard guard(*this);
  try {
    const CBstr field(name);
    fields_.Reset(field);
    return AfterUndoField(field);
  } catch (...) {
    return ErrorFromCurrentException();
  }
}
