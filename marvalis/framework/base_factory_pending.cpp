// CBaseFactory: the removal, clipboard, permission and owner-notification operations, not built
// yet: each answers E_NOTIMPL with "<operation> is not available yet.". They move to files of
// their own as they are built.
#include "framework/base_factory.h"

HRESULT CBaseFactory::BeforeAddItem() {
  return NotAvailable(u"BeforeAddItem");
}

HRESULT CBaseFactory::RemoveItem(const VARIANT&, bool) {
  return NotAvailable(u"RemoveItem");
}

HRESULT CBaseFactory::IsGroupingSupported(const CBstr&, VARIANT_BOOL*) {
  return NotAvailable(u"IsGroupingSupported");
}

LONG CBaseFactory::SkipRemovePermissionCheck() {
  return NotAvailable(u"SkipRemovePermissionCheck");
}

HRESULT CBaseFactory::DeleteItems(const CBstr&, CBstr&, CBstr&) {
  return NotAvailable(u"DeleteItems");
}

HRESULT CBaseFactory::AfterDeleteItems(const CBstr&, const CBstr&, const CBstr&) {
  return NotAvailable(u"AfterDeleteItems");
}

HRESULT CBaseFactory::PasteFromClipBoard(const WCHAR*, const CBstr&, LONG, CBstr&) {
  return NotAvailable(u"PasteFromClipBoard");
}

HRESULT CBaseFactory::CopyToClipBoard(const CBstr&, BSTR*) {
  return NotAvailable(u"CopyToClipBoard");
}

bool CBaseFactory::IsPasteToCurrentProject(const CBstr&) {
  NotAvailable(u"IsPasteToCurrentProject");
  return false;
}

LONG CBaseFactory::NotifyOwner(LONG*, CBstr&) {
  return NotAvailable(u"NotifyOwner");
}

HRESULT CBaseFactory::VerifyRemoveItem(IBaseField*, const CBstr&, const CBstr&) {
  return NotAvailable(u"VerifyRemoveItem");
}

HRESULT CBaseFactory::VerifyAddItem() {
  return NotAvailable(u"VerifyAddItem");
}
