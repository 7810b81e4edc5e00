/*
 * Registers a class factory that stands in front of the real transport's and wraps each object it
 * makes. A call reaches the wrapper, is noted in a shared log, and then goes to the inner object,
 * whose result is returned as it is. The log is held jointly by the recording, the factory and the
 * wrappers, so a wrapper that outlives the recording can still write to it. One mutex guards both
 * the list of calls and the object count.
 */
#include "support/recording_transport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ferrant_api.h"
#include "ferrant_api_forward.inl"
#include "kx/com/activation.h"
#include "kx/com/comptr.h"
#include "kx/com/iclassfactory.h"
#include "kx/com/module.h"
#include "kx/com/ocidl.h"
#include "support/com_text.h"
#include "support/fake_object.h"

namespace kxtest {

namespace {


// Digits and the minus sign are ASCII, so widening char by char is enough.
std::u16string NumberText(int value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// One wrapped transport object.
class RecordingTransportObject : public FakeRoot,
                                 public KxDelegate<IKxServerApi4, RecordingTransportObject, IKxServerApi4>,
                                 public IQuillonAuthorization {
 public:
  // The connection point container comes from the inner object, so calls made through that pointer
  // bypass the wrapper and are not noted.
  BEGIN_COM_MAP(RecordingTransportObject)
    COM_INTERFACE_ENTRY(IKxServerApi4)
    COM_INTERFACE_ENTRY(IKxServerApi3)
    COM_INTERFACE_ENTRY(IKxServerApi2)
    COM_INTERFACE_ENTRY(IKxServerApi)
    COM_INTERFACE_ENTRY(IQuillonAuthorization)
    COM_INTERFACE_ENTRY_FUNC(KxIidOf<IConnectionPointContainer>(), 0, InnerContainer)
  END_COM_MAP()

  template <class F>
  HRESULT KxDelegateCall(const char16_t* member, F&& call) {
    // Noted before the call is made, so a member that fails is still in the log. Note releases the
    // lock on return, so it is not held while the transport runs.
    log->Note(member);
    return call(inner.get());
  }

  HRESULT PingToServer(BSTR Request, BSTR* Response) override {
    log->Note(u"PingToServer:" + Text(Request));
    return inner->PingToServer(Request, Response);
  }

  HRESULT SetLoginMode(VARIANT_BOOL forceSSL, INT port) override {
    // Any nonzero forceSSL is written as -1: VARIANT_TRUE with port 443 gives
    // "SetLoginMode:-1,443".
    log->Note(u"SetLoginMode:" + std::u16string(forceSSL ? u"-1" : u"0") + u"," + NumberText(port));
    return inner->SetLoginMode(forceSSL, port);
  }

  HRESULT GetNonce(BSTR* Nonce) override {
    log->Note(u"GetNonce");
    // The interface is queried anew for this call; the temporary pointer holds its reference until
    // the full expression ends.
    return Authorization()->GetNonce(Nonce);
  }
  HRESULT Validate(BSTR ValidationCode) override {
    log->Note(u"Validate");
    return Authorization()->Validate(ValidationCode);
  }

  static HRESULT InnerContainer(void* self, REFIID iid, void** out, DWORD_PTR) {
    return static_cast<RecordingTransportObject*>(self)->inner->QueryInterface(iid, out);
  }

  CComPtr<IKxServerApi4> inner;
  std::shared_ptr<RecordingTransport::Log> log;

 private:
  CComPtr<IQuillonAuthorization> Authorization() { return inner.try_as<IQuillonAuthorization>(); }
};

class RecordingFactory : public FakeRoot, public IClassFactory {
 public:
  BEGIN_COM_MAP(RecordingFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()

  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // The real factory is taken straight from the module. Asking COM by class id would lead back
    // to this factory while it is registered.
    auto getClassObject = KxGetProcAddress<LPFNGETCLASSOBJECT>(module, "DllGetClassObject");
    if (!getClassObject) return CO_E_ERRORINDLL;
    CComPtr<IClassFactory> real;
    HRESULT hr = getClassObject(CLSID_JWebRemApiLink, KxIidOf<IClassFactory>(), reinterpret_cast<void**>(&real));
    if (FAILED(hr)) return hr;
    CComPtr<IKxServerApi4> inner;
    hr = real->CreateInstance(nullptr, KxIidOf<IKxServerApi4>(), reinterpret_cast<void**>(&inner));
    if (FAILED(hr)) return hr;
    CComPtr<RecordingTransportObject> wrapper = MakeFake<RecordingTransportObject>([&](RecordingTransportObject& w) {
      w.inner = inner;
      w.log = log;
    });
    {
      // Worker threads may be noting calls at the same time, so the count takes the log's lock. It
      // rises before the final QueryInterface, so a wrapper that lacks the requested interface is
      // counted too.
      std::lock_guard<std::mutex> guard(log->lock);
      ++log->objects;
    }
    return wrapper->QueryInterface(iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

  HMODULE module = nullptr;
  std::shared_ptr<RecordingTransport::Log> log;
};

}  // namespace

void RecordingTransport::Log::Note(std::u16string call) {
  std::lock_guard<std::mutex> guard(lock);
  calls.push_back(std::move(call));
}

RecordingTransport::RecordingTransport(HMODULE transportModule) : log_(std::make_shared<Log>()) {
  CComPtr<RecordingFactory> factory = MakeFake<RecordingFactory>([&](RecordingFactory& f) {
    f.module = transportModule;
    f.log = log_;
  });
  // REGCLS_MULTIPLEUSE lets one registration serve repeated creations; a single-use one would end
  // after the first.
  EXPECT_EQ(CoRegisterClassObject(CLSID_JWebRemApiLink, static_cast<IClassFactory*>(factory.get()),
                                  CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie_),
            S_OK);
}

RecordingTransport::~RecordingTransport() {
  if (cookie_) CoRevokeClassObject(cookie_);
}

// Returns a copy made under the lock, so later calls do not change what the test is looking at.
std::vector<std::u16string> RecordingTransport::Calls() const {
  std::lock_guard<std::mutex> guard(log_->lock);
  return log_->calls;
}

std::vector<std::u16string> RecordingTransport::CallsAmong(std::initializer_list<std::u16string> names) const {
  std::vector<std::u16string> among;
  for (const std::u16string& call : Calls()) {
    // The name ends at the first colon: "SetLoginMode:-1,443" gives "SetLoginMode". Without a
    // colon, find returns npos and substr keeps the whole note.
    const std::u16string name = call.substr(0, call.find(u':'));
    if (std::find(names.begin(), names.end(), name) != names.end()) among.push_back(call);
  }
  return among;
}

int RecordingTransport::ObjectsMade() const {
  std::lock_guard<std::mutex> guard(log_->lock);
  return log_->objects;
}

}  // namespace kxtest
