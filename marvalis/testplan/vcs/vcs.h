// CVCS (coclass VCS): the version control of one test, made per request of the test's VCS and
// bound by Init to the link, the project data, the test's id and its TEST_VCS_INFO record. Every
// operation is one request to the server; the object keeps the test's lock state, version number,
// lock holder, viewed version and the cached VERSIONS record, and after each state-changing call
// applies the reply (UpdateFromReply): the new state, the project's data cache of the test and of
// its attachments, event 19 to the test's subscribers, and the removal of out-of-date local copies
// of the test's files.
//
// Checks run before anything is sent: the type check (a test, type code 10: else 5210 string
// 238), the edit permission (an active field of TEST but TS_STEPS that the user may change: else
// 1300 string 265), the add and delete permissions, the lock error (1002 string 250 with the lock
// holder) and the state errors (1002 strings 430-436).
//
// Errors: a server's COM error keeps its HRESULT and description; for the reads (Init,
// DeleteObjectFromVCS, CurrentVersion, Refresh, Versions, VersionsEx, ClearView) one whose code is
// 10750 becomes 10750 "The object was deleted by another user."; any other exception 5000. A
// state-changing call that fails with a reply applies that reply first (no deletion, no notice).
// Unlike the calls it stands for, every state-changing call answers a failure of the reply's cache
// update, attachment cache or file deletion; the server's change stays made.
//
// Locks: the object takes none of its own; the callers serialise their use of one object.
#pragma once

#include <memory>

#include "connection/project_data_ref.h"
#include "connection/server_link.h"
#include "kx/comutil.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/strings/cbstr.h"
// The generated class skeletons need the test's data classes declared first.
#include "framework/extensible_entity_base.h"
#include "testplan/plan_test.h"
#include "testplan_rows_classes.h"

class CFRec;

class CVCS : public KxImplements_VCS<CVCS> {
 public:
  CVCS();

  HRESULT Init(const CRemApiLinkXPtr& link, const ProjectDataRef& project, const VARIANT& id, const CBstr& vcsInfo);
  // Applies a state-changing call's reply; see the class comment.
  HRESULT UpdateFromReply(const CBstr& reply, bool deleteFiles, bool notify);

  // ---- IVCS ----
  HRESULT get_Version(BSTR* pVal) override;
  HRESULT get_IsCheckedOut(VARIANT_BOOL* pVal) override;
  HRESULT get_IsLocked(VARIANT_BOOL* pVal) override;
  HRESULT AddObjectToVcs(VARIANT Ignored, BSTR Comments) override;
  HRESULT DeleteObjectFromVCS() override;
  HRESULT CheckOut(BSTR Version, BSTR Comment, VARIANT_BOOL Ignored, VARIANT_BOOL ReadOnly, LONG Ignored1) override;
  HRESULT CheckIn(BSTR Ignored, BSTR Comments, VARIANT_BOOL Ignored1, VARIANT_BOOL Ignored2) override;
  HRESULT SetCurrentVersion(BSTR Version) override;
  HRESULT LockVcsObject() override;
  HRESULT UndoCheckout(VARIANT_BOOL Ignored) override;
  HRESULT get_CurrentVersion(BSTR* pVal) override;
  HRESULT get_CheckoutInfo(IDispatch** pVal) override;
  HRESULT get_Versions(IList** pVal) override;
  HRESULT get_LockedBy(BSTR* pVal) override;
  HRESULT get_VersionInfo(BSTR Version, IDispatch** pVal) override;
  HRESULT ViewVersion(BSTR bstrVersion, BSTR* bstrViewPath) override;
  HRESULT ClearView(BSTR bstrVersion) override;
  HRESULT get_VersionsEx(IList** pVal) override;
  HRESULT Refresh() override;

  // ---- IVCS2 ----
  HRESULT CheckInEx(BSTR Ignored, BSTR Comments, VARIANT_BOOL Ignored1, VARIANT_BOOL Ignored2,
                    VARIANT_BOOL ForceCheckin, LONG Ignored3) override;
  HRESULT CheckInAndOverrideLastVersion(BSTR Comment) override;
  HRESULT get_VersionsEx2(IList** pVal) override;
  HRESULT get_VersionsRelationsToBaselines(BSTR* pVal) override;

 private:
  // ---- checks (vcs_checks.cpp) ----
  LONG TypeCode() const;
  HRESULT CheckType();
  HRESULT CheckEditPermission(const WCHAR* table);
  // The type check, then the edit permission on "TEST".
  HRESULT CheckChange();
  HRESULT CheckDeletePermission();
  HRESULT CheckAddPermission();
  HRESULT LockError();
  HRESULT StateError(UINT stringId);
  HRESULT Fail(LONG code, UINT stringId);
  bool CheckedOutNow();
  CBstr SessionUser() const;

  // ---- requests (vcs.cpp) ----
  // The common items OBJKEY, OBJTYPE and TABLE_NAME.
  void AddKeyItems(CFRec& request) const;
  CBstr ObjectKey() const;
  // A read: the error mapping with the 10750 rule.
  template <class F>
  HRESULT Read(F&& body);
  // A state-changing call: sends, then UpdateFromReply(deleteFiles, notify); a failing call's reply
  // is applied first with no deletion and no notice.
  template <class F>
  HRESULT Change(bool deleteFiles, bool notify, F&& send);
  HRESULT CheckInWith(const CBstr& version, BSTR comments, bool force);
  HRESULT FillVersions(const CBstr& reply, IList** pVal);

  // ---- the reply's after-steps (vcs_update.cpp) ----
  HRESULT UpdateAttachmentCache(const CBstr& text);
  void NotifyTestChanged();
  void NotifyRemovedFromVcs();
  HRESULT DeleteOldTestFiles(const CBstr& filter);

  CRemApiLinkXPtr link_;
  ProjectDataRef project_;
  std::unique_ptr<CExtensibleID> id_;
  CBstr versions_;
  bool locked_ = false;
  CBstr version_;
  CBstr lockHolder_;
  CBstr viewedVersion_;
};

namespace Global {
// Whether a filter of local files names plain file patterns only: no "..", no path separator, no
// drive and no share.
bool IsPlainFilePattern(const CBstr& filter);
}  // namespace Global
