// CHierarchyFolderData: the entity data of a folder of a simple-key folder tree, a simple-key
// entity of the tree's folder table. It posts as every simple-key entity does; its fetch names the
// table and, as OWNER_ID, the folder's father. The field sets are one per folder class, loaded once
// from the project's system fields and shared by every folder of the class.
//
// Threads and errors as CKxBaseField: the folder calls it under the tree's lock and its own.
#pragma once

#include <atomic>

#include "framework/kx_base_simple_key_field.h"
#include "instances/folders/folder_tree_row.h"
#include "kx/com/threading_model.h"

// The field sets of one folder class: 0 the system fields, 1 the user fields, 2 all fields of the
// folder table.
struct CFolderFieldSets {
  static constexpr int kCount = 3;
  CComAutoCriticalSection lock;
  RefPtr<CFieldSet> sets[kCount];
  bool loaded[kCount] = {};
};

class CHierarchyFolderData : public CKxBaseSimpleKeyField {
 public:
  CHierarchyFolderData(const CObjectTypeInfo* type, const CFolderTreeRow& row);

  const CFolderTreeRow& Row() const { return row_; }
  // The father id the folder stored (0 or below: not known).
  LONG FatherId() const { return fatherId_.load(std::memory_order_acquire); }
  void SetFatherId(LONG id) { fatherId_.store(id, std::memory_order_release); }

  // Loads the class's three field sets (each once) and gives them to this folder: S_OK, or the
  // first failure (a COM error as the folder's error, any other exception 5000).
  HRESULT LoadFieldSets(const CRemApiLinkXPtr& link);
  // One set: S_OK after a load, S_FALSE when it was loaded before, E_INVALIDARG for an index other
  // than 0, 1 and 2.
  HRESULT LoadFieldSet(int index, const CRemApiLinkXPtr& link);
  // The fields of the system-field set marked loaded, then the record text loaded (an empty text:
  // every such field empty).
  HRESULT LoadNodeFields(const CBstr& recordText);

  // The fetch of the folder's own record: TABLE_NAME and OWNER_ID (the stored father id) added,
  // sent as "GetSimpleKeyEntity".
  HRESULT SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) override;

 private:
  const CFolderTreeRow& row_;
  std::atomic<LONG> fatherId_{-1};
};
