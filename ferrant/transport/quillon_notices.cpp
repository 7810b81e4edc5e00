/*
 * Turns each notice into a call of the matching invoker method on one given sink, or on a snapshot
 * of the sinks advised on the point. The disconnected flag and the two result codes share one
 * mutex, which is released before any sink is called. Only DoFuncFinished consults the flag: the
 * first disconnect code is still delivered, and later results are dropped until ResetDisconnected.
 */
#include "transport/quillon_notices.h"

#include <string>
#include <vector>

#include "kx/com/comptr.h"
#include "kx/com/ocidl.h"
#include "kx/debugout.h"
#include "kx/format.h"
#include "support/logger.h"
#include "transport/advised_sinks.h"
#include "support/transport_errors.h"

bool IsDisconnectCode(HRESULT code) { return code == kDisconnectedByAdminCode || code == kProxyTimeoutCode; }

template <class Call>
void TQuillonNotices::Deliver(IUnknown* sink, const Call& call) noexcept {
  // The guard wraps one call at a time, so when the second of three sinks throws, the third is
  // still called.
  auto guarded = [&call](IUnknown* target) {
    try {
      call(target);
    } catch (...) {
      // A failing sink must not keep the notice from the others, nor fail the call it reports.
    }
  };
  if (sink) {
    guarded(sink);
    return;
  }
  // The local list holds counted references, so a sink that unadvises itself during a call neither
  // disturbs the loop nor dies before its turn.
  std::vector<CComPtr<IUnknown>> sinks;
  try {
    sinks = KxAdvisedSinks(point_);
  } catch (...) {
    return;
  }
  for (const CComPtr<IUnknown>& each : sinks) guarded(each.get());
}

void TQuillonNotices::DoOnProgress(std::u16string_view message, int current, IUnknown* sink, int total) noexcept {
  try {
    if (KxDebugOutputWanted()) {
      // The message is appended, not formatted, so a percent sign in it stays plain text; 3 of 10
      // with "Load" gives: 3 / 10 "Load".
      const std::u16string text = KxFormat(u"TQuillonComObject.DoOnProgress: %d / %d ", current, total) + u'"' +
                                  std::u16string(message) + u'"';
      OutputDebugStringW(text.c_str());
    }
  } catch (...) {
  }
  Deliver(sink, [&](IUnknown* target) { invoker_.InvokeOnProgress(target, current, message, total); });
}

void TQuillonNotices::DoOnServerProgress(int time, std::u16string_view message, IUnknown* sink) noexcept {
  try {
    if (KxDebugOutputWanted()) {
      const std::u16string text =
          KxFormat(u"TQuillonComObject.DoOnServerProgress: %d ", time) + u'"' + std::u16string(message) + u'"';
      OutputDebugStringW(text.c_str());
    }
  } catch (...) {
  }
  Deliver(sink, [&](IUnknown* target) { invoker_.InvokeOnServerProgress(target, time, message); });
}

void TQuillonNotices::DoOnMessage(std::u16string_view message) noexcept {
  Deliver(nullptr, [&](IUnknown* target) { invoker_.InvokeOnMessage(target, message); });
}

void TQuillonNotices::DoFuncFinished(HRESULT code, IUnknown* sink) noexcept {
  try {
    if (LogWanted())
      LogDebug(KxFormat(u"[TQuillonComObject.DoFuncFinished] ResultCode = %x, Has CallbackInterface = %s",
                        static_cast<unsigned>(code), sink ? u"True" : u"False"));
  } catch (...) {
  }
  {
    // This scope ends before Deliver, because a sink that calls back into Disconnected or
    // LastResultCode would otherwise block on the mutex its own thread holds.
    std::lock_guard<std::mutex> hold(lock_);
    if (disconnected_) {
      try {
        LogDebug(u"[TQuillonComObject.DoFuncFinished] Already disconnected. Bypass.");
      } catch (...) {
      }
      return;
    }
    // Must precede MarkDisconnected, which copies this value as the disconnect code.
    lastResultCode_ = code;
    if (IsDisconnectCode(code)) MarkDisconnected();
  }
  Deliver(sink, [&](IUnknown* target) { invoker_.InvokeOnDataAvailable(target, code); });
}

void TQuillonNotices::DoOnDisconnected() noexcept {
  std::lock_guard<std::mutex> hold(lock_);
  MarkDisconnected();
}

// The caller must hold lock_; the mutex is not recursive, so it is not taken again here.
void TQuillonNotices::MarkDisconnected() {
  try {
    LogDebug(u"[TQuillonComObject.DoOnDisconnected]");
  } catch (...) {
  }
  disconnected_ = true;
  disconnectCode_ = lastResultCode_;
}

bool TQuillonNotices::Disconnected() const {
  std::lock_guard<std::mutex> hold(lock_);
  return disconnected_;
}

HRESULT TQuillonNotices::DisconnectCode() const {
  std::lock_guard<std::mutex> hold(lock_);
  return disconnectCode_;
}

HRESULT TQuillonNotices::LastResultCode() const {
  std::lock_guard<std::mutex> hold(lock_);
  return lastResultCode_;
}

void TQuillonNotices::SetLastResultCode(HRESULT code) {
  std::lock_guard<std::mutex> hold(lock_);
  lastResultCode_ = code;
}

void TQuillonNotices::ResetDisconnected() {
  std::lock_guard<std::mutex> hold(lock_);
  // Both codes keep their old values; only the flag is cleared.
  disconnected_ = false;
}
