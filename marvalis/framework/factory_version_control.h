// The version-control operations that the versioned factory classes share: the check-out and the
// check-in of a list's entities in one "CheckOut" or "CheckIn" request, the count of the table's checked-out entities
// ("GetCheckedOutCount"), and the undo of a check-out, which the requirement layer installs.
#pragma once

#include "framework_seams.h"
#include "kx/windows.h"

class CBaseFactory;

namespace Global {

// Sends "CheckOut" through the factory's link with TABLE_NAME (the registry's table of the
// factory's type code), OBJKEY (JoinListIds), COMMENTS (a null comment as empty text) and VERSION
// (-1, unless the list holds exactly one item whose IVersionedEntity.VersionData is not current:
// then its VersionNumber; an item without version data sends -1), and applies the reply to the
// factory's cached entities (UpdateCachedEntities). A failed join (Count, Item or ID) is returned
// and nothing sent; a COM error of the link or the call becomes the factory's error, any other
// exception 5000. Takes no factory lock and writes no log record.
[[nodiscard]] HRESULT CheckOutEntities(CBaseFactory& factory, IList* items, BSTR comments);

// Sends "CheckIn" through the factory's link with TABLE_NAME (the registry's table of the
// factory's type code), OBJKEY (JoinListIds) and COMMENTS (a null comment as empty text), and
// applies the reply to the factory's cached entities, as CheckOutEntities does, with its rules for
// a failed join and for errors.
[[nodiscard]] HRESULT CheckInEntities(CBaseFactory& factory, IList* items, BSTR comments);

// The number of the table's checked-out entities: "GetCheckedOutCount" with TABLE_NAME (the
// registry's table of the factory's type code) and, when the factory's owner key text is a typed
// id, PARENT_ID (its number); the reply's VC_CHECKED_OUT_COUNT (missing or empty: 0). E_POINTER
// for a null `count`, nothing sent; on failure `count` is untouched (a COM error becomes the
// factory's error, any other exception 5000).
[[nodiscard]] HRESULT GetCheckedOutEntitiesCount(CBaseFactory& factory, LONG* count);

// The undo of a check-out of a list's entities ("UndoCheckout"), installed by the layer that
// builds it; returns the one installed before.
typedef HRESULT (*UndoCheckOutOperation)(CBaseFactory& factory, IList* items);
UndoCheckOutOperation SetUndoCheckOutOperation(UndoCheckOutOperation operation);
// The installed undo; E_NOTIMPL "The undo check-out is not available." while none is.
[[nodiscard]] HRESULT UndoCheckOutEntities(CBaseFactory& factory, IList* items);

}  // namespace Global
