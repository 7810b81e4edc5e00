/*
 * Implements the test transport object's event calls and the sink that records them. A notice goes
 * from an InvokeOn method through WithNotify to the sink's IKxProgressNotify member, and the
 * recording sink turns it into one line of text. A failing HRESULT from the sink travels back the
 * same way and becomes an exception. The recorded lines are shared between threads and are read
 * and written under one lock.
 */
#include "quillon_test_object.h"

#include "kx/bstr.h"
#include "kx/codepage.h"
#include "kx/hresult.h"
#include "support/com_text.h"

namespace kxtest {

namespace {

// Calls one member of the sink's IKxProgressNotify with a BSTR made of the text.
template <class F>
void WithNotify(IUnknown* sink, F&& call) {
  CComPtr<IKxProgressNotify> notify;
  // A sink without the interface is passed over quietly; only a sink that was called and answered
  // with a failure counts as failing.
  if (FAILED(sink->QueryInterface(IID_IKxProgressNotify, reinterpret_cast<void**>(&notify))) || !notify) return;
  const HRESULT hr = call(notify.get());
  // The invoker methods return void, so an exception is the only way to report the sink's failure
  // to their caller.
  if (FAILED(hr)) throw std::runtime_error("sink failed");
}

}  // namespace

CComPtr<TTestQuillonObject> TTestQuillonObject::Make(bool privateStores) {
  CComObject<TTestQuillonObject>* object = nullptr;
  // A failed creation gives an empty pointer, which the caller has to test.
  if (FAILED(CComObject<TTestQuillonObject>::CreateInstance(&object))) return {};
  CComPtr<TTestQuillonObject> made(object);
  // Done before the object is handed out, so no caller can use it with the shared stores first.
  if (privateStores) made->InitInstConnSettStorages();
  return made;
}

void TTestQuillonObject::InvokeOnProgress(IUnknown* sink, int current, std::u16string_view message, int total) {
  WithNotify(sink, [&](IKxProgressNotify* notify) {
    // The length is passed because a string view need not end in a zero. The caller owns the BSTR
    // and frees it after the call, so a sink that wants to keep the text must copy it.
    BSTR text = SysAllocStringLen(message.data(), static_cast<UINT>(message.size()));
    const HRESULT hr = notify->OnProgress(current, total, text);
    SysFreeString(text);
    return hr;
  });
}

void TTestQuillonObject::InvokeOnDataAvailable(IUnknown* sink, HRESULT code) {
  // The code becomes unsigned on the way: E_FAIL, 0x80004005, is recorded as "data 2147500037" and
  // not as a negative number.
  WithNotify(sink, [&](IKxProgressNotify* notify) { return notify->OnDataAvailable(static_cast<ULONG>(code)); });
}

void TTestQuillonObject::InvokeOnServerProgress(IUnknown* sink, int time, std::u16string_view message) {
  WithNotify(sink, [&](IKxProgressNotify* notify) {
    BSTR text = SysAllocStringLen(message.data(), static_cast<UINT>(message.size()));
    const HRESULT hr = notify->OnServerProgress(time, text);
    SysFreeString(text);
    return hr;
  });
}

void TTestQuillonObject::InvokeOnMessage(IUnknown* sink, std::u16string_view message) {
  WithNotify(sink, [&](IKxProgressNotify* notify) {
    BSTR text = SysAllocStringLen(message.data(), static_cast<UINT>(message.size()));
    const HRESULT hr = notify->OnMessage(text);
    SysFreeString(text);
    return hr;
  });
}

CComPtr<TRecordingSink> TRecordingSink::Make(bool failing) {
  CComObject<TRecordingSink>* sink = nullptr;
  if (FAILED(CComObject<TRecordingSink>::CreateInstance(&sink))) return {};
  sink->failing_ = failing;
  return CComPtr<TRecordingSink>(sink);
}

// Every notice method ends here, possibly on a worker's thread, hence the lock. The line is stored
// before the answer is chosen, so a failing sink records as much as a good one.
HRESULT TRecordingSink::Record(std::string line) {
  std::lock_guard hold(lock_);
  lines_.push_back(std::move(line));
  return failing_ ? E_FAIL : S_OK;
}

HRESULT TRecordingSink::OnProgress(LONG Current, LONG Total, BSTR Message) {
  return Record("progress " + std::to_string(Current) + "/" + std::to_string(Total) + " " + Utf8(Message));
}

HRESULT TRecordingSink::OnDataAvailable(ULONG ErrorCode) { return Record("data " + std::to_string(ErrorCode)); }

HRESULT TRecordingSink::OnServerProgress(LONG Time, BSTR Message) {
  return Record("server " + std::to_string(Time) + " " + Utf8(Message));
}

HRESULT TRecordingSink::OnMessage(BSTR Message) { return Record("message " + Utf8(Message)); }

HRESULT TRecordingSink::OnSendingRequestToServer(INT, INT, BSTR, BSTR requestType) {
  // The session ids and the request id are left out, so a test can expect "sending Login" without
  // knowing them.
  return Record("sending " + Utf8(requestType));
}

HRESULT TRecordingSink::OnReceivedResponseFromServer(INT, INT, BSTR, BSTR requestType) {
  return Record("received " + Utf8(requestType));
}

HRESULT TRecordingSink::UpdateRequestPerformanceInfo(BSTR requestId, BSTR performanceInfo) {
  return Record("performance " + Utf8(requestId) + " " + Utf8(performanceInfo));
}

std::vector<std::string> TRecordingSink::Lines() const {
  // Returns a copy made under the lock, so the caller can walk through it while further notices
  // arrive.
  std::lock_guard hold(lock_);
  return lines_;
}

std::vector<std::string> TRecordingSink::LinesStarting(const std::string& prefix) const {
  std::vector<std::string> found;
  // Works on the copy from Lines() and takes no lock itself; std::mutex is not recursive, so
  // holding it here would block in Lines(). Searching backwards from position 0 can match only at
  // the start of the line.
  for (const std::string& line : Lines())
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

void TRecordingSink::Clear() {
  std::lock_guard hold(lock_);
  lines_.clear();
}

// Returns 0 when the point is not found or refuses the sink, so callers treat 0 as "not advised".
DWORD Advise(TQuillonComObject* object, IUnknown* sink) {
  CComPtr<IConnectionPoint> point;
  if (FAILED(object->FindConnectionPoint(IID_IKxProgressNotify, &point)) || !point) return 0;
  DWORD cookie = 0;
  if (FAILED(point->Advise(sink, &cookie))) return 0;
  return cookie;
}

}  // namespace kxtest
