// Firing dispatch events to the sinks of a connection point.
//
// Arguments are given in declaration order; each sink gets its own copies (BSTRs copied,
// interfaces referenced) placed in reverse order as Invoke expects. A by-reference argument
// (VT_BYREF|VT_VARIANT pointing at the caller's VARIANT) is passed through, so a sink may replace
// the value and later sinks and the caller see the replacement. The HRESULT of a sink's Invoke is
// not looked at: a failing sink does not stop the others.
#pragma once

#include "kx/com/connection_point.h"
#include "kx/oaidl.h"

enum class KxFiring {
  SlotBySlot,  // the list's lock only while slot i is read; the sink runs outside it
  UnderLock,   // the whole round under the list's lock (events specified to run under it)
  Snapshot,    // the sinks advised when the round starts, referenced under the list's lock at
               // once; they run outside it (a sink unadvised meanwhile still gets this round)
};

// Invokes `dispid` (DISPATCH_METHOD) on every sink. E_OUTOFMEMORY when the arguments cannot be
// copied; otherwise S_OK.
HRESULT KxFireEvent(KxConnectionPointCore& point, DISPID dispid, const VARIANT* args, UINT count,
                    KxFiring mode = KxFiring::SlotBySlot);

// The same for a point whose sinks live in the Global Interface Table: each advised sink, fetched
// from the table on the calling thread, in cookie order; the calls run outside the point's lock.
HRESULT KxFireEvent(KxGitConnectionPointCore& point, DISPID dispid, const VARIANT* args, UINT count);

// An event whose sinks answer a verdict (VARIANT_BOOL): the result starts as VT_BOOL VARIANT_TRUE;
// before each sink its type is cleared to VT_EMPTY (the value bits stay); after a sink whose
// answer has 0 in its low 16 bits the round stops. The verdict is the result's boolean when its
// type is VT_BOOL at the end, otherwise VARIANT_TRUE; with no sink VARIANT_TRUE. So VARIANT_FALSE
// refuses, and a sink that leaves the result alone consents.
// E_OUTOFMEMORY in *hr (when given) when the arguments cannot be copied; the verdict is then
// VARIANT_TRUE for the sinks not reached.
VARIANT_BOOL KxFireVerdictEvent(KxConnectionPointCore& point, DISPID dispid, const VARIANT* args, UINT count,
                                KxFiring mode = KxFiring::SlotBySlot, HRESULT* hr = nullptr);
