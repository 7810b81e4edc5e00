// CKxBaseTSTest: the data object of a test instance (table TESTCYCL, type code 12), one test placed
// in one test set. Beside the generic entity data it keeps the test set id, the test id, the
// instance number and the test configuration id (-1 while not known, read from their fields when
// needed) and the composite key text "<test set>~<test>~<instance>" it was asked for. It takes the
// array and "~" keys, names itself "[<instance>]<test name>", refuses the test's and the test
// set's fields, posts with "PostTSTest", fetches with "GetTSTestValue", answers the notifications
// of its test, holds the alert part of alertable entities and the coverage part of covering ones.
// Its objects are made extensible (ExtensibleEntityBase<CKxBaseTSTest>).
//
// Locks: the kept ids are read and written under the entity's lock (recursive); the alert part's
// lock is taken before the entity's.
#pragma once

#include "defects/alerts/alert_manager_part.h"
#include "framework/kx_base_field.h"
#include "instances/coverable.h"
#include "kx/com/comptr.h"
#include "runtime/strings/cbstr.h"

class CKxBaseTSTest : public CKxBaseField,
                      public CBaseAlertAndFollowUpManager,
                      public CBaseCoverable<CCoverageFactory> {
 public:
  // The test instance's entity type code and table name; the test's type code.
  static constexpr LONG kTypeCode = 12;
  static constexpr WCHAR kTable[] = u"TESTCYCL";
  static constexpr LONG kTestTypeCode = 10;
  // The kept values before they are known.
  static constexpr LONG kUnknown = -1;

  // The test instance's descriptor from the object types (the data class is default-constructible).
  CKxBaseTSTest();
  // The test subscription and the key mapping go first, then the cached defect-link factory.
  ~CKxBaseTSTest() override;

  // The entity's lock (the alert part has a lock of its own).
  using CKxBaseField::Lock;
  using CKxBaseField::Unlock;

  // ---- the generic slots the test instance replaces ----
  // Events 1 "ADD_DES" / 2 "EMP_DES" (exact case; other texts ignored): TS_STEPS 1 / 0 as loaded
  // values. 9: the test set id and TC_CYCLE_ID from the text, the virtual-parent flag cleared.
  // 14 / 15: the lock / unlock. 20: TS_STEP_PARAMS_DATA the text. 21: the cached alert of the
  // text replaced. Every other event: the generic handling.
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr* link) override;
  // The key: an array {test, instance} (any other count keeps nothing) and a "~" text that is no
  // extensible id ("a~b~c": test set a, test b, id c; "x~y": test x, instance y, the test set
  // unknown) are kept and handed on as the id (-1 for an instance without id); anything else as
  // given.
  HRESULT Initialize(const CRemApiLinkXPtr& link, bool isVirtual, bool isNew, bool virtualFather,
                     const VARIANT& id) override;
  // Under the entity lock: the generic defaults; the parent key is the test set id when the key
  // left it unknown. A virtual instance gets TC_CYCLE_ID and TC_STATUS "No Run" as loaded values,
  // TC_TESTER_NAME the session's user and TC_IS_DYNAMIC "N", and with a test id the test
  // subscription; a stored one keeps what the server holds.
  HRESULT InitNewItem(const VARIANT& parent, const CRemApiLinkXPtr& link) override;
  // The id as its decimal text (VT_BSTR).
  HRESULT get_ID(VARIANT* id) override;
  // TSC_NAME: "[<TC_TEST_INSTANCE>]<TSC_NAME>"; other fields the generic way.
  HRESULT get_Field(const WCHAR* name, VARIANT* value, IDispatch* item, const CRemApiLinkXPtr& link,
                    bool typed = true) override;
  // "TS..." and "CY..." are not the instance's: S_FALSE, nothing changed (but TS_STEPSNOTIFY,
  // which writes TS_STEPS). TC_HOST_NAME takes a host object's HO_NAME. On a virtual instance
  // TC_TEST_ID (looked up in the test factory), TC_TEST_CONFIG_ID and TC_TEST_INSTANCE must be
  // above 0 (6001 "Test can't be virtual") and are kept and stored as loaded values.
  HRESULT put_Field(const WCHAR* name, const VARIANT& value, IDispatch* item, const CRemApiLinkXPtr& link) override;
  // A virtual instance: 1307 without a test (or configuration) or test set, else TESTSET and
  // TESTID; a stored one: TESTSET, TEST_INSTANCE (its id) and TESTID. Then TESTCONFIGID and the
  // generic record.
  HRESULT _BeforePost_(CBstr& record, IDispatch* item, const CRemApiLinkXPtr& link) override;
  // "PostTSTest" with the record unchanged.
  HRESULT _DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG flags) override;
  // "UNLOCK_LIST_ENTITIES" without an object only clears the modified marks; a virtual instance
  // keeps the answer's test and configuration ids and subscribes to its test after the generic
  // step.
  HRESULT _AfterPost_(const CBstr& reply, IDispatch* item, const CRemApiLinkXPtr& link) override;
  // IDS (for an instance without id TESTID and TEST_INSTANCE instead), TESTSET and the four related
  // flags, sent with "GetTSTestValue"; the reply of an instance without id gives it its id.
  HRESULT SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) override;
  // A virtual instance: S_FALSE, nothing sent. Else the generic lock; after any success the
  // version stamp is the stamp read before plus one (also when a valid cached lock sent nothing).
  HRESULT _LockObject(const CRemApiLinkXPtr& link, bool* changed) override;
  // The generic lock record, then TESTSET, TESTID, TEST_INSTANCE (the id) and INCLUDE_RELATED_DATA.
  HRESULT BuildLockRequest(CBstr& request, const CRemApiLinkXPtr& link) override;
  // A virtual instance: S_FALSE. Else its unsaved changes dropped, then the generic unlock.
  HRESULT _UnLockObject(const CRemApiLinkXPtr& link) override;
  // The generic refresh, then the alert cache forgotten whatever its result.
  HRESULT Refresh(const CRemApiLinkXPtr& link, bool dropCache) override;
  // E_FAIL for a virtual instance; the generic history otherwise.
  HRESULT GetHistory(IDispatch** history, const CBstr& table, const CRemApiLinkXPtr& link) override;

  // ---- the test instance's own operations (the COM class's members) ----
  // The kept ids, read from their fields when still unknown.
  LONG TestSetId(IDispatch* item, const CRemApiLinkXPtr& link);
  LONG TestId(IDispatch* item, const CRemApiLinkXPtr& link);
  LONG ConfigurationId(IDispatch* item, const CRemApiLinkXPtr& link);
  // The parent test set id given by the factory's notification or new item.
  void SetTestSetId(LONG id);
  // The all-to-defect link factory (owner type 12, the instance's key), made once and kept.
  HRESULT GetBugLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link);
  // The coverage factory for owner type 12, a copy of the key and the virtual flag.
  HRESULT GetInstanceCoverageFactory(IDispatch** factory, const CRemApiLinkXPtr& link);
  // "GenerateTestInstanceXML" {ID, SHOW_DESIGN_STEPS "Y" only for true}: the answer text.
  HRESULT GenerateXml(VARIANT_BOOL showSteps, BSTR* xml, const CRemApiLinkXPtr& link);
  // "GenerateTestConfigFromInstance" {ID, NEW_CONFIG_NAME}: NEW_CONFIG_ID, kept.
  HRESULT GenerateConfiguration(const CBstr& name, LONG* configId, const CRemApiLinkXPtr& link);
  // The composite key text the instance was asked for (empty when none).
  CBstr CompositeKey();

 protected:
  // The alert part's records: "TESTCYCL", key 1 the instance id, keys 2 and 3 -1, ALERT_DATA.
  HRESULT LoadAlerts(const CRemApiLinkXPtr& link) override;

 private:
  // A positive id of a number or of an object's IBaseField ID; 6001 otherwise.
  HRESULT PositiveVirtualValue(const VARIANT& value, LONG& number);
  // The kept value or, while unknown, the field's number.
  LONG KeptOrField(LONG& kept, const WCHAR* field, IDispatch* item, const CRemApiLinkXPtr& link);
  // The instance's subscription to its test (type 10, the test id).
  HRESULT SubscribeToTest();
  // The id as a number (-1 while none).
  LONG NumericId();

  LONG testSetId_ = kUnknown;
  LONG testId_ = kUnknown;
  LONG instance_ = 1;
  LONG configId_ = kUnknown;
  CBstr compositeKey_;
  CComPtr<IDispatch> bugLinkFactory_;
};
