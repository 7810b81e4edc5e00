// The codes of the notifications entities send one another through the project data's
// subscriptions (CProjectData::NotifySubscribers and its kin): the code names what happened, the
// text carries its detail. The receiver's OnNotify answers; a negative answer refuses what the
// sender announces where the sender asks.
#pragma once

#include "kx/types.h"

namespace NotifyEvent {

// A child was added to its owner ("ADD_DES<n>", "TEST_CONFIGS<n>" and others: the count follows).
constexpr LONG kChildAdded = 1;
// Children were removed ("EMP_DES<n>", "TEST_CONFIGS<n>"), or another text: a record of data.
constexpr LONG kChildRemoved = 2;
// A question: the receiver answers in the text with the number of its design steps.
constexpr LONG kStepCountQuery = 7;
// The sender got its id: the text is its new key.
constexpr LONG kOwnerKeyChanged = 9;
// A coverage count changed: the text is the new count.
constexpr LONG kCoverageChanged = 11;
// Field values changed (the text is a record of them); to test instances: their test's name.
constexpr LONG kFieldsChanged = 12;
// Refresh (forced when the text reads as a non-zero number); a folder's refresh cascade.
constexpr LONG kRefresh = 13;
// A child starts changing: the owner locks itself on the server.
constexpr LONG kLockOwner = 14;
// A child stopped changing: the owner releases its server lock; the text may carry data.
constexpr LONG kUnlockOwner = 15;
// Version control changed the entity ("NEW_PAT...", "CleanData", a record or empty).
constexpr LONG kVersionChanged = 19;
// Parameters changed: "Y" / "N" (whether there are any) or empty.
constexpr LONG kParametersChanged = 20;
// An alert changed: the text is the alert's record.
constexpr LONG kAlertChanged = 21;
// Business-process components changed: "Y" / "N".
constexpr LONG kComponentsChanged = 27;

}  // namespace NotifyEvent
