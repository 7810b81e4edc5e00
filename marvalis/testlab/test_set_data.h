// CKxBaseTestSet: the data object of a test set (table CYCLE, type code 11). On the generic entity
// data object it keeps the test set's folder (CY_FOLDER_ID: a new test set's create request
// carries FOLDER), posts with "PostTestSet", fetches with "GetTestSetValue" (with the linkage
// flag), keeps its name clean of blanks and of the default test set's name, turns a baseline set
// into CY_PINNED_BASELINE into its id, and runs the test set's own server requests: the purge and
// reset of its executions and the check of the instances it holds of some tests. Its objects are
// made extensible (ExtensibleEntityBase<CKxBaseTestSet>), whose critical section is the entity lock.
//
// Locks: the operations that read or write the test set's fields take the entity's lock
// (recursive); a factory's lock is never taken under it.
#pragma once

#include "framework/kx_base_field.h"
#include "kx/com/comptr.h"
#include "runtime/strings/cbstr.h"

class CKxBaseTestSet : public CKxBaseField {
 public:
  // The test set's entity type code and table name.
  static constexpr LONG kTypeCode = 11;
  static constexpr WCHAR kTable[] = u"CYCLE";
  // The folder id of a test set whose folder is not known, and the node id of the unattached folder.
  static constexpr LONG kNoFolder = -1;
  static constexpr LONG kUnattachedFolder = -2;
  // The refusal of the default test set's name, by the test set and by the factory.
  static constexpr WCHAR kDefaultNameText[] = u"There is always one 'Default' test set in the project";

  // The test set's descriptor from the object types (the data class is default-constructible).
  CKxBaseTestSet();
  // The cached defect-link factory goes first.
  ~CKxBaseTestSet() override;

  // ---- the generic slots the test set replaces ----
  // Under the entity lock: the generic defaults, then the folder id of `folder` (its long value,
  // -1 when it has none); a new test set gets CY_FOLDER_ID as a loaded value when the id is known.
  HRESULT InitNewItem(const VARIANT& folder, const CRemApiLinkXPtr& link) override;
  // CY_FOLDER_ID moves the test set (PutFolder); CY_CYCLE keeps the name rule (CleanName);
  // CY_PINNED_BASELINE takes a baseline object's id (-1 for none). Other fields as given.
  HRESULT PutFieldValue(const WCHAR* name, const VARIANT& value, IDispatch* item,
                        const CRemApiLinkXPtr& link) override;
  // A new test set whose folder is known: FOLDER first, then the generic record.
  HRESULT _BeforePost_(CBstr& record, IDispatch* item, const CRemApiLinkXPtr& link) override;
  // "PostTestSet" with the record unchanged.
  HRESULT _DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG flags) override;
  // The request with HAS_LINKAGE (empty), sent with "GetTestSetValue".
  HRESULT SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) override;

  // ---- the test set's own operations (the COM class's members) ----
  // The name rule: refused with 5100 for the default test set (id 0) and for "DEFAULT" in any
  // case; else the value as text trimmed of blanks at both ends.
  HRESULT CleanName(const VARIANT& value, CBstr& name, const CRemApiLinkXPtr& link);
  // The move to a folder: a VT_I4/VT_I2 id or a folder object's NodeID (through ISysTreeNode);
  // 0 (the root) and any other value are refused with 5100 and the folder is left as it was.
  // The id is kept and written to CY_FOLDER_ID; the move reaches the server with the next post.
  HRESULT PutFolder(const VARIANT& folder, IDispatch* item, const CRemApiLinkXPtr& link);
  // CY_FOLDER_ID read as the folder id, then that node of the link's test-lab tree manager.
  HRESULT GetFolder(IDispatch** folder, IDispatch* item, const CRemApiLinkXPtr& link);
  // CY_FOLDER_ID as a number; -2 (the unattached folder) for an empty field.
  HRESULT GetFolderId(LONG* folder, IDispatch* item, const CRemApiLinkXPtr& link);
  // The all-to-defect link factory of the test set (owner type 11, the test set's key), made once
  // under the entity lock and kept; a failed binding keeps nothing.
  HRESULT GetBugLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link);
  // The purge of the test set's executions ("PurgeExecutions" {TESTSET, IDS, RUN_INFO}) after the
  // rights to delete runs and steps and to change the status of test instances (1422 without
  // them, nothing sent). The runs of the answer leave the project's data cache; each test
  // instance it names loses its dependency on the test of the same number and its subscriptions.
  HRESULT PurgeExecutions(bool withRunInfo, const CRemApiLinkXPtr& link);
  // "CheckTestInstances" {TESTSET, IDS}: the answer text as the server gave it.
  HRESULT CheckTestInstances(const CBstr& testIds, BSTR* info, const CRemApiLinkXPtr& link);

  // The test set's id as a number (-1 while it has none).
  LONG NumericId();
  LONG FolderId() const { return folderId_; }

 private:
  // The CY_PINNED_BASELINE rule; S_OK with the value to store.
  HRESULT BaselineValue(const VARIANT& value, _variant_t& stored);

  LONG folderId_ = kNoFolder;
  CComPtr<IDispatch> bugLinkFactory_;
};
