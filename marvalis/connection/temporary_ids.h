// The process-wide counter from which the customization numbers the new items it has not posted
// yet. The counter belongs to the customization's lists, a layer above this one, which installs
// its reset here; a project disconnection starts the numbering again. Until the lists install
// one, the reset has nothing to do: no temporary id exists.
#pragma once

namespace Global {

typedef void (*TemporaryItemIdReset)();

// Installs the reset (null removes it). Returns the one installed before.
TemporaryItemIdReset SetTemporaryItemIdReset(TemporaryItemIdReset reset);

// Runs the installed reset, if any.
void ResetTemporaryItemIds();

}  // namespace Global
