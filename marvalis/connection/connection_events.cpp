// The firing work behind the connection's event proxies and the transport relay.
#include "connection/connection_events.h"

#include "kx/clock.h"
#include "kx/com/combstr.h"
#include "kx/com/event_firing.h"
#include "kx/comerror.h"
#include "runtime/constants/module_values.h"
#include "runtime/records/cfrec.h"

namespace KxConnectionEvents {

namespace {

VARIANT Long(LONG value) {
  VARIANT v{};
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// Only borrows the string. A plain VARIANT has no destructor, so nothing is freed here and the
// caller's text has to outlive the firing.
VARIANT Text(BSTR text) {
  VARIANT v{};
  v.vt = VT_BSTR;
  v.bstrVal = text;
  return v;
}

// A firing fails only when the arguments cannot be copied.
void Raise(HRESULT hr) {
  if (FAILED(hr)) throw _com_error(E_OUTOFMEMORY);
}

// Unlocks in the destructor, so the lock is also released when Raise throws out of a firing.
class Hold {
 public:
  explicit Hold(CComAutoCriticalSection& lock) : lock_(lock) { lock_.Lock(); }
  ~Hold() { lock_.Unlock(); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  CComAutoCriticalSection& lock_;
};

constexpr LONG kServerProgressSpanSeconds = 10;  // a replay of SIZE records spreads over this

}  // namespace

VARIANT_BOOL FireVerdict(KxConnectionPointCore& point, DISPID dispid, const VARIANT* args, UINT count) {
  HRESULT hr = S_OK;
  const VARIANT_BOOL verdict = KxFireVerdictEvent(point, dispid, args, count, KxFiring::SlotBySlot, &hr);
  // Checked before the verdict is returned, so a firing that failed never passes for a sink's
  // consent or refusal.
  Raise(hr);
  return verdict;
}

void FireSlotBySlot(KxConnectionPointCore& point, DISPID dispid, const VARIANT* args, UINT count) {
  Raise(KxFireEvent(point, dispid, args, count, KxFiring::SlotBySlot));
}

void FireSnapshot(KxConnectionPointCore& point, DISPID dispid, const VARIANT* args, UINT count) {
  Raise(KxFireEvent(point, dispid, args, count, KxFiring::Snapshot));
}

LONG ProgressPercent(LONG current, LONG total) {
  // Byte counts above 21 million would overflow current * 100 in 32 bits.
  const LONGLONG percent = total != 0 ? static_cast<LONGLONG>(current) * 100 / total : current;
  // Negative results also become 100, not 0: -1 of 10 gives -10 and reports 100, as does 3 of 2
  // with its 150. 1 of 3 reports 33.
  return percent < 0 || percent > 100 ? 100 : static_cast<LONG>(percent);
}

void ProgressFiring::Progress(KxConnectionPointCore& point, LONG current, LONG total, BSTR message) {
  Hold hold(lock_);
  // Stored before the sinks run, so a sink that asks for the last percentage during the firing
  // gets the new one.
  lastPercent_ = ProgressPercent(current, total);
  const VARIANT args[] = {Long(lastPercent_), Long(100), Text(message)};
  FireSnapshot(point, ProgressEventId::OnProgress, args, 3);
}

void ProgressFiring::DataAvailable(KxConnectionPointCore& point, LONG errorCode) {
  Hold hold(lock_);
  const VARIANT args[] = {Long(errorCode)};
  FireSnapshot(point, ProgressEventId::OnDataAvailable, args, 1);
}

void ProgressFiring::Message(KxConnectionPointCore& point, BSTR message) {
  Hold hold(lock_);
  const VARIANT args[] = {Text(message)};
  FireSnapshot(point, ProgressEventId::OnMessage, args, 1);
}

// Waits while another thread is firing, because the lock is held until the sinks return.
LONG ProgressFiring::LastPercent() {
  Hold hold(lock_);
  return lastPercent_;
}

void ReplayServerProgress(LONG time, BSTR message, const std::function<void(LONG, LONG, BSTR)>& progress) {
  // Record text is empty or begins with '{'; anything else is a message of its own.
  if (message && message[0] != 0 && message[0] != u'{') {
    progress(time, 100, message);
    return;
  }
  CFRec head;
  head.Open(message ? message : u"");
  if (head.ReadRecord() != 1) return;
  const LONG size = head.GetLongValue(u"SIZE");
  if (size <= 0) return;
  // The division gives whole seconds: SIZE 3 waits 3000 ms before each record, SIZE 4 waits 2000
  // ms, and a SIZE above 10 gives 0 and no wait.
  const DWORD stepMilliseconds = static_cast<DWORD>(kServerProgressSpanSeconds / size) * 1000;
  CFRec data;
  data.Open(head.GetValue(u"DATA"));
  for (LONG n = 1; data.ReadRecord() == 1; ++n) {
    CComBSTR text(data.GetValue(u"STRING"));
    if (stepMilliseconds > 0) Sleep(stepMilliseconds);
    // SIZE sets only the pace; the records in DATA decide how many steps are sent. The third
    // reports 30, and from the eleventh on ProgressPercent holds the value at 100.
    progress(n * 10, 100, text);
  }
}

// Read afresh on each call, so a change of the switch takes effect with the next notice.
bool ProgressSwitchOn() { return Global::GetModuleValues().showProgress.load() != 0; }

}  // namespace KxConnectionEvents
