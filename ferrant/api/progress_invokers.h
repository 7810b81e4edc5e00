// The four event invokers of an API class, for its progress-notice interface (IKxProgressNotify
// or IDomApiProgressNotify, which declare the same members): each asks the sink for the interface
// and, when it answers, calls the matching member. A sink that does not answer is passed over
// (false); a failing member raises ETransportError, which the notices of the base handle.
#pragma once

#include <string>
#include <string_view>

#include "kx/bstr.h"
#include "kx/com/comptr.h"
#include "kx/format.h"
#include "support/transport_error.h"

template <class Notify>
class TProgressInvokers {
 public:
  static bool OnProgress(IUnknown* sink, int current, std::u16string_view message, int total) {
    return Call(sink, u"OnProgress", [&](Notify* notify) {
      Text text(message);
      return notify->OnProgress(current, total, text.value);
    });
  }
  static bool OnDataAvailable(IUnknown* sink, HRESULT code) {
    return Call(sink, u"OnDataAvailable",
                [&](Notify* notify) { return notify->OnDataAvailable(static_cast<ULONG>(code)); });
  }
  static bool OnServerProgress(IUnknown* sink, int time, std::u16string_view message) {
    return Call(sink, u"OnServerProgress", [&](Notify* notify) {
      Text text(message);
      return notify->OnServerProgress(time, text.value);
    });
  }
  static bool OnMessage(IUnknown* sink, std::u16string_view message) {
    return Call(sink, u"OnMessage", [&](Notify* notify) {
      Text text(message);
      return notify->OnMessage(text.value);
    });
  }

 private:
  struct Text {
    explicit Text(std::u16string_view text) : value(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {
      if (!value && !text.empty()) throw ETransportError(u"Out of memory for a notice text.");
    }
    ~Text() { SysFreeString(value); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    BSTR value;
  };

  template <class F>
  static bool Call(IUnknown* sink, const char16_t* member, F&& call) {
    if (!sink) return false;
    CComPtr<Notify> notify;
    if (FAILED(sink->QueryInterface(KxIidOf<Notify>(), reinterpret_cast<void**>(&notify))) || !notify) return false;
    const HRESULT hr = call(notify.get());
    if (FAILED(hr)) throw ETransportError(KxFormat(u"The sink's %s failed (0x%08X).", member, static_cast<unsigned>(hr)));
    return true;
  }
};
