/*
 * Reloads a folder from the server, then passes the refresh on to its loaded dependents, one kind
 * after the other, stopping at the first failure.
 */
#include "instances/folder_refresh.h"

#include "connection/server_link.h"
#include "framework/kx_base_field.h"
#include "framework/notify_events.h"
#include "kx/comutil.h"

namespace {

// The kinds the loaded children of a test folder subscribe under.
constexpr LONG kRefreshedTestKind = 10;
constexpr LONG kRefreshedFolderKind = 1;

}  // namespace

namespace Global {

HRESULT RefreshAndNotifyChildren(CKxBaseField& folder, const CRemApiLinkXPtr& link) {
  HRESULT hr = folder.Refresh(link, true);
  if (FAILED(hr)) return hr;
  CRemApiLinkXPtr context(link);
  _variant_t id;
  hr = folder.get_ID(&id);
  if (FAILED(hr)) return hr;
  const CBstr idText(static_cast<const VARIANT&>(id));
  CBstr text = idText;
  const LONG tests = folder.NotifyDependentsOfKind(NotifyEvent::kRefresh, text, kRefreshedTestKind, &context);
  if (FAILED(tests)) return tests;
  // The text goes back to the plain id, so the second group receives the same text whatever the
  // first notification left in it.
  text = idText;
  return folder.NotifyDependentsOfKind(NotifyEvent::kRefresh, text, kRefreshedFolderKind, &context);
}

}  // namespace Global
