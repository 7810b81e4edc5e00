// CVersionItem (coclass VersionItem): one version of a test, or its current check-out, as the
// test's version control hands it out (CheckoutInfo, VersionInfo, VersionsEx). Filled once, when
// it is made, from a version record {version, desc, DATE, TIME, owner, BASELINES_IDS}; its
// baselines are the baseline factory's list of BASELINES_IDS, or an empty list when there are none.
#pragma once

#include "connection/server_link.h"
#include "kx/com/comptr.h"
#include "runtime/strings/cbstr.h"
// The generated class skeletons need the test's data classes declared first.
#include "framework/extensible_entity_base.h"
#include "testplan/plan_test.h"
#include "testplan_rows_classes.h"

class CVersionItem : public KxImplements_VersionItem<CVersionItem> {
 public:
  enum class Kind { kVersion, kCheckout };

  // Asks "GetCheckoutOrVersionInfo" with the OBJKEY of `request`, INFOTYPE "VERSION" and VERSION
  // (the version kind) or INFOTYPE "CHECKOUT", OBJTYPE and TABLE_NAME (the table of the type
  // code), and fills the item from the reply (the version kind) or from the reply's CHECKOUTINFO
  // when its INFOEXIST is "YES" (else empty texts and an empty baselines list). A COM error of the
  // call becomes a Kx error with its HRESULT and description, anything else 5000.
  HRESULT Load(Kind kind, LONG typeCode, const CBstr& version, const CRemApiLinkXPtr& link, const CBstr& request);
  // Fills the item from a version record, then its baselines.
  HRESULT Init(const CBstr& record, const CRemApiLinkXPtr& link);

  // ---- IVersionItem, IVersionItem2 (E_POINTER for a null out) ----
  HRESULT get_Comments(BSTR* pVal) override;
  HRESULT get_Version(BSTR* pVal) override;
  HRESULT get_IsLocked(VARIANT_BOOL* pVal) override;
  HRESULT get_Date(BSTR* pVal) override;
  HRESULT get_User(BSTR* pVal) override;
  HRESULT get_Time(BSTR* pVal) override;
  // DATE, a blank and TIME as a date; an empty VARIANT when that is blank or no date.
  HRESULT get_DateEx(VARIANT* pVal) override;
  HRESULT get_Baselines(IList** pVal) override;

 private:
  // An empty BASELINES_IDS gives an empty list; else the baseline factory's list of the ids,
  // which needs the library layer's baseline lists.
  HRESULT LoadBaselines(const CBstr& ids);
  HRESULT EmptyBaselines();

  CRemApiLinkXPtr link_;
  CBstr version_;
  CBstr date_;
  CBstr time_;
  CBstr comment_;
  CBstr user_;
  bool locked_ = false;
  CComPtr<IList> baselines_;
};
