// CKxBaseTest: the data object of a planning test (table TEST, type code 10). On the generic
// entity data object it keeps a test's name and repository path clean, posts a new test with its
// subject, type, name and designer first ("PostTest"), fetches with "GetTestValue" (with the
// linkage flag, past the hiding of data when asked), keeps its step, configuration and coverage
// counts current from its children's notifications, and reads its paths in the test repository.
// Its coverage factory is the coverable part's, its user assets the asset part's, its alerts and
// follow-up the alert part's (read from its ALERT_DATA field, forgotten by every refresh).
//
// It is never made alone: CKxBasePlanTest (plan_test.h) is the most derived test data class, made
// extensible (ExtensibleEntityBase), and runs the notification and after-post steps below
// (OnNotifyStep, AfterPostStep) as its own handlers.
//
// Locks: the operations that read or write the test's fields take the entity's lock (recursive);
// no factory's lock is taken under it. The alert part's lock is taken before the entity's
// (LoadAlerts reads ALERT_DATA under it), never under it.
#pragma once

#include <atomic>

#include "defects/alerts/alert_manager_part.h"
#include "framework/kx_base_field.h"
#include "instances/assets/asset_parts.h"
#include "instances/coverable.h"
#include "connection/factory_getters.h"
#include "kx/com/comptr.h"
#include "runtime/strings/cbstr.h"

class CKxBaseTest : public CKxBaseField,
                    public CBaseAlertAndFollowUpManager,
                    public CBaseCoverable<CCoverageFactory>,
                    public CSupportAssets {
 public:
  // The test's entity type code and table name.
  static constexpr LONG kTypeCode = 10;
  static constexpr WCHAR kTable[] = u"TEST";

  explicit CKxBaseTest(const CObjectTypeInfo* type);
  // The cached interface pointers go first, then the parts.
  ~CKxBaseTest() override;

  // The entity's lock (the alert part has a lock of its own).
  using CKxBaseField::Lock;
  using CKxBaseField::Unlock;

  // ---- the generic slots the test replaces ----
  // "<CBase><![CDATA[TS_NAME = <name>]]></CBase>" on the debugger output.
  void DebugDump() override;
  // Under the entity lock: the generic defaults, then the subject id of `subject` (-1 for none);
  // a new test gets TS_SUBJECT (when the subject is known) and TS_STEPS 0 as loaded values and
  // TS_RESPONSIBLE the session's user as a changed value.
  HRESULT InitNewItem(const VARIANT& subject, const CRemApiLinkXPtr& link) override;
  // TS_PATH loses a trailing "\" and the test repository's prefix (1284 when nothing is left);
  // TS_NAME refuses "\" (1281) and is trimmed. A refused value leaves the field as it was.
  HRESULT PutFieldValue(const WCHAR* name, const VARIANT& value, IDispatch* item,
                        const CRemApiLinkXPtr& link) override;
  // A new test's record starts with SUBJECT (when known), TYPE, NAME and TESTER, whose fields are
  // then no longer marked modified; then the generic record.
  HRESULT _BeforePost_(CBstr& record, IDispatch* item, const CRemApiLinkXPtr& link) override;
  // "PostTest" with the record unchanged.
  HRESULT _DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG flags) override;
  // The request with HIDING "Y" (when asked) and HAS_LINKAGE, then FetchTestValue.
  HRESULT SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) override;

  // ---- the test's own virtual operations ----
  // The test's refresh: the DESSTEPS caches of the project dropped, the generic forced refresh,
  // then the alert cache forgotten whatever its result.
  virtual HRESULT RefreshEx(const CRemApiLinkXPtr& link);
  // TS_VC_VERSION_NUMBER as a number.
  virtual HRESULT GetVersionNumber(LONG* number, const CRemApiLinkXPtr& link);
  // "GetHistTestValue" for a test that stands for a stored version, else "GetTestValue".
  virtual HRESULT FetchTestValue(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link);
  virtual HRESULT GetHistTestValue(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link);

  // ---- the steps the most derived class runs as its handlers (test_notify.cpp) ----
  // The test's handling of a notification (the child counts, coverage, locks, parameters,
  // version control, a changed alert), then the generic handling but for the two step-count cases.
  LONG OnNotifyStep(CNotifyPayload& payload, CRemApiLinkXPtr* link);
  // A modified TS_NAME tells the test instances (kind 12, event 12, {TS_NAME}); then the generic
  // after-post.
  HRESULT AfterPostStep(const CBstr& reply, IDispatch* item, const CRemApiLinkXPtr& link);

  // ---- paths and folders (test_paths.cpp) ----
  HRESULT GetFullPath(BSTR* path, IDispatch* item, const CRemApiLinkXPtr& link);
  HRESULT GetFullPathEx(VARIANT_BOOL isOrgFullPath, BSTR* path, IDispatch* item, const CRemApiLinkXPtr& link);
  HRESULT GetCheckoutPathIfExist(BSTR* path, IDispatch* item, const CRemApiLinkXPtr& link);
  // GetFullPath; a result still relative (an empty one too) gets the test repository and "\" in
  // front, and a blank result becomes the test repository itself.
  HRESULT GetRepositoryPath(BSTR* path, IDispatch* item, const CRemApiLinkXPtr& link);
  // GetRepositoryPath followed by the test's decimal id, with no separator.
  HRESULT GetServerRepositoryPath(BSTR* path, IDispatch* item, const CRemApiLinkXPtr& link);
  // The test's folder in the client's cache (Global::GetTestStoragePath of its GetRepositoryPath
  // under the link's client cache folder and the session's project folder).
  HRESULT GetClientRepositoryPath(BSTR* path, IDispatch* item, const CRemApiLinkXPtr& link);
  // An extended storage of the test's files: the server path GetRepositoryPath, TS_NAME read (its
  // failure is the answer), the client path as GetClientRepositoryPath
  // (Global::CreateExtendedStorage, which checks the session's right to extended storage).
  HRESULT GetExtendedStorage(IDispatch** storage, IDispatch* item, const CRemApiLinkXPtr& link);
  // The attachment factory of the test: a test checked out under version control keeps its
  // attachments in its check-out folder (GetCheckoutFolder of TS_PATH, folder flag set), any
  // other test with no folder.
  HRESULT GetTestAttachments(IDispatch** attachments, IDispatch* item, const CRemApiLinkXPtr& link);
  HRESULT GetFolderId(LONG* folder, IDispatch* item, const CRemApiLinkXPtr& link);
  // The folder of a check-out path: up to and including "Ck_Out\Test_<id>", else the path's
  // folder without its trailing "\".
  CBstr GetCheckoutFolder(const CBstr& path);

  // ---- the test's other members ----
  HRESULT GetHasCoverage(VARIANT_BOOL* has, IDispatch* item, const CRemApiLinkXPtr& link);
  HRESULT PutTemplateTest(VARIANT_BOOL value, IDispatch* item, const CRemApiLinkXPtr& link);
  HRESULT GetHasParam(VARIANT_BOOL* has, IDispatch* item, const CRemApiLinkXPtr& link);
  // The test's step parameters (test_params.cpp): made once and kept, filled from
  // TS_STEP_PARAMS_DATA or, when that is empty or "Empty2", loaded from the server.
  HRESULT GetParams(IDispatch** params, IDispatch* item, const CRemApiLinkXPtr& link);
  // A new parameter value factory bound to the test (owner type 10, the test's id and key text,
  // key 1 TS_BASE_TEST_ID, key 3 -1, the test's new flag); one reference for the caller.
  HRESULT GetParameterValueFactory(IDispatch** factory, const CRemApiLinkXPtr& link);
  // The ignore-data-hiding flag; both refused with 1300 unless the session's user is an
  // administrator (IsTestPlanAdministrator).
  HRESULT GetIgnoreDataHiding(VARIANT_BOOL* ignore, const CRemApiLinkXPtr& link);
  HRESULT PutIgnoreDataHiding(VARIANT_BOOL ignore, const CRemApiLinkXPtr& link);
  // The execution date from TEST_EXEC_DATE and TEST_EXEC_TIME: S_FALSE with 0 for a test never run.
  HRESULT GetExecDate(DATE* date, IDispatch* item, const CRemApiLinkXPtr& link);

  // ---- coverage (test_coverage.cpp) ----
  // The requirements the test covers: the requirement factory's list of "[force_refresh]" and its
  // filter crossed ("REQ-TEST") with the test factory's filter of this test; its count becomes the
  // cover count. E_POINTER for a null out.
  HRESULT GetCoverList(IList** list, const CRemApiLinkXPtr& link);
  // Removes the test's coverage of the requirements (an id, a requirement object or an array of
  // them): E_INVALIDARG for none, 1283 for an object that is no requirement, the permission
  // check of each requirement on REQ_COVER, then "RemoveReqCover" {REQ "N", ID, TESTID}; the
  // reply's counts are told to the requirements and tests it names (event 11).
  HRESULT RemoveCoverage(const VARIANT& requirements, const CRemApiLinkXPtr& link);
  // The baselines the test was captured in: the baseline factory's list of its filter crossed
  // ("BASELINE-TEST") with the test factory's filter of this test, BL_CAPTURE_STATE "3".
  HRESULT GetBaselines(IList** list, const CRemApiLinkXPtr& link);
  // The all-to-defect link factory of the test (owner type 10, the test's key), made once under
  // the entity lock and kept.
  HRESULT GetBugLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link);

  // ---- the test's child factories and its last run (test_children.cpp) ----
  // A factory made new and bound to the test (owner type 10, the test's key, its new flag, the
  // link) through its factory services; one reference for the caller.
  HRESULT BindChildFactory(IDispatch* made, IDispatch** factory, const CRemApiLinkXPtr& link);
  // A new factory of the class, bound to the test (BindChildFactory); the creator's failure else.
  HRESULT GetChildFactory(KxFactoryClass factoryClass, IDispatch** factory, const CRemApiLinkXPtr& link);
  // The test's coverage factory (the coverable part's, made once).
  HRESULT GetCoverageFactoryOfTest(IDispatch** factory, const CRemApiLinkXPtr& link);
  // The test's asset-relation factory (the installed asset workers', for the relation type of the
  // test); E_NOTIMPL "Asset services are not available." without workers, E_POINTER without a
  // factory.
  HRESULT GetAssetRelationFactoryOfTest(IDispatch** factory, const CRemApiLinkXPtr& link);
  // The data relation of the test made or rewritten for the resource (Global::CreateDataRelation
  // on its asset-relation factory), and the one it has (Global::FindDataRelation).
  HRESULT CreateDataRelation(LONG resourceId, const VARIANT& mapping, IDispatch** relation,
                             const CRemApiLinkXPtr& link);
  HRESULT GetDataRelation(IDispatch** relation, const CRemApiLinkXPtr& link);
  // The last run of the test over all test sets and instances, through the run factory's internal
  // face; E_POINTER when the connection gives no run factory.
  HRESULT GetLastRun(IDispatch** run, const CRemApiLinkXPtr& link);

  LONG CoverCount() const { return coverCount_.load(); }
  LONG SubjectId() const { return subjectId_; }
  bool IgnoresDataHiding() const { return ignoreDataHiding_.load(); }
  // The test's id as a number (-1 while it has none).
  LONG NumericId();

 protected:
  // The alert part's records: entity type "TEST", key 1 the test's id, keys 2 and 3 -1, the records
  // of ALERT_DATA.
  HRESULT LoadAlerts(const CRemApiLinkXPtr& link) override;
  // The loaded value of a field given as text, under the entity lock.
  HRESULT PutLoadedText(const CBstr& name, const CBstr& value, const CRemApiLinkXPtr& link);
  // A numeric field read without the typed conversion (0 for an empty text).
  HRESULT ReadNumber(const CBstr& name, LONG* number, IDispatch* item, const CRemApiLinkXPtr& link);
  // The project's test repository path (empty without project data).
  CBstr TestRepository() const;

 private:
  // The test's key text (VT_BSTR) and its new-entity flag, read under the entity lock, as the
  // factories bound to the test take them.
  void OwnerKey(_variant_t& key, bool& isNew);
  // OnNotifyStep's cases.
  LONG OnStepCount(bool added, LONG count, CRemApiLinkXPtr* link);
  LONG OnConfigurationCount(bool added, LONG count, CRemApiLinkXPtr* link);
  LONG OnUnlockOwner(const CBstr& text, CRemApiLinkXPtr* link);
  // The client folder of the test for the server path under the client root (the link's client
  // cache folder, "\\", the session's project folder); 1021 without a session; may raise.
  HRESULT ClientFolder(const CBstr& serverPath, const CRemApiLinkXPtr& link, CBstr& folder);
  // The TS_PATH rule; S_OK with the text to store.
  HRESULT CleanPath(CBstr& path);
  // TS_PATH when the project is under version control and TEST_VCS_INFO says the test exists
  // there and is checked out (EXISTINVCS and ISCHECKEDOUT "YES"); else S_OK and the empty text.
  HRESULT ReadCheckedOutPath(CBstr& path, IDispatch* item, const CRemApiLinkXPtr& link);
  // The folder a relative TS_PATH lies in: a baselined test's folder of its baseline and
  // "\tests\", a stored version's folder and "\", else the test repository and "\".
  CBstr RepositoryPrefix();

  CBstr assetType_ = CBstr(u"TEST");
  CBstr repositoryType_ = CBstr(u"TEST");
  std::atomic<LONG> coverCount_{-1};
  LONG subjectId_ = -1;
  std::atomic<bool> ignoreDataHiding_{false};
  CComPtr<IDispatch> bugLinkFactory_;
  CComPtr<IDispatch> stepParams_;
};

namespace Global {

// Whether the session's user holds the administrator privilege: a privilege flag of the login
// (a super user's or a system session), or the first group of the user's group mask.
bool IsTestPlanAdministrator(const CRemApiLinkXPtr& link);

// The client folder of a test's files under the client root: for a plain id
// root\Test\<idText>\<idText>\<last>, for a baselined id
// root\baseline\<L1\L2\L3\baseline>\tests\Test\<idText>\<idText>\<last>, for a versioned id
// root\hist\<type\L1\L2\L3\id\version> (connection/project_paths.h), where <last> is the server
// path's last component (after its last "\", else the whole path). May raise for a versioned id
// whose type is no folder name.
CBstr GetTestStoragePath(const CBstr& serverPath, const CExtensibleID* id, const CBstr& clientRoot,
                         const CBstr& idText);

}  // namespace Global
