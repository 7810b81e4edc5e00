// Whether the session's user may undo another user's check-out: the project's customization
// (made and loaded on first use) and its action "ac_force_undo_checkout" asked for the user, under
// the project data's lock. Any failure on the way counts as not permitted.
#pragma once

class CRemApiLinkXPtr;

namespace Global {
bool CanForceUndoCheckout(const CRemApiLinkXPtr& link);
}  // namespace Global
