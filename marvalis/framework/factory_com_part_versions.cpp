// The version-control members of the factory COM part (IVersionedEntitiesFactory).
#include "framework/base_factory.h"
#include "framework/factory_com_part.h"
#include "framework/factory_version_control.h"
#include "runtime/errors/make_error.h"

HRESULT CFactoryComPart::ViewVersion(VARIANT, LONG, IDispatch**) {
  return KxPartMethod(site_, "ViewVersion", [&]() -> HRESULT {
    // Both outcomes leave the arguments unread: a factory without the bit answers through
    // LeftOpen, one with it reports E_NOTIMPL and an error text.
    if ((shared_ & KxSharedFactoryMembers::kViewVersion) == 0) return LeftOpen(u"ViewVersion");
    return Global::MakeError(E_NOTIMPL, u"A versioned factory does not view versions of its items.", source_,
                             KxIidOf<IVersionedEntitiesFactory>());
  });
}

HRESULT CFactoryComPart::get_CheckedOutEntitiesCount(LONG* count) {
  // The bit decides before the count pointer is passed on, so LeftOpen answers without touching
  // it.
  if ((shared_ & KxSharedFactoryMembers::kCheckedOutEntitiesCount) == 0) return LeftOpen(u"CheckedOutEntitiesCount");
  return Global::GetCheckedOutEntitiesCount(factory_, count);
}

HRESULT CFactoryComPart::CheckInEntities(IList* items, BSTR comments) {
  // No shared_ bit is tested here, unlike in check-out and its undo: the call goes straight to the
  // Global function.
  return Global::CheckInEntities(factory_, items, comments);
}

HRESULT CFactoryComPart::CheckOutEntities(IList* items, BSTR comments) {
  if ((shared_ & KxSharedFactoryMembers::kCheckOutEntities) == 0) return LeftOpen(u"CheckOutEntities");
  return Global::CheckOutEntities(factory_, items, comments);
}

HRESULT CFactoryComPart::UndoCheckOutEntities(IList* items) {
  return KxPartMethod(site_, "UndoCheckOutEntities", [&]() -> HRESULT {
    // This bit is separate from the one for CheckOutEntities, so a factory can have either member
    // without the other.
    if ((shared_ & KxSharedFactoryMembers::kUndoCheckOutEntities) == 0) return LeftOpen(u"UndoCheckOutEntities");
    return Global::UndoCheckOutEntities(factory_, items);
  });
}
