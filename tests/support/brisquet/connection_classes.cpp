#include "support/brisquet/connection_classes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <utility>

#include "kx/com/activation.h"
#include "kx/com/error_info.h"
#include "kx/com/iclassfactory.h"
#include "support/fake_object.h"

namespace kxtest {

struct ConnectionClasses::Answer {
  CComPtr<LateObject> object;
  HRESULT hr = S_OK;
  std::u16string text;
  std::atomic<int> created{0};
};

namespace {

class AnsweringFactory : public FakeRoot, public IClassFactory {
 public:
  BEGIN_COM_MAP(AnsweringFactory)
    COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()

  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    ++answer->created;
    if (!answer->object) return KxErrorAtBoundary(answer->hr, answer->text.c_str(), u"ConnectionClasses");
    return static_cast<IDispatch*>(answer->object)->QueryInterface(iid, out);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

  std::shared_ptr<ConnectionClasses::Answer> answer;
};

}  // namespace

ConnectionClasses::~ConnectionClasses() {
  for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
}

void ConnectionClasses::Register(const CLSID& clsid, std::shared_ptr<Answer> answer) {
  CComPtr<AnsweringFactory> factory = MakeFake<AnsweringFactory>([&](AnsweringFactory& f) { f.answer = answer; });
  DWORD cookie = 0;
  const HRESULT hr = CoRegisterClassObject(clsid, static_cast<IClassFactory*>(factory),
                                           CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  ASSERT_EQ(hr, S_OK) << "the class object could not be registered";
  cookies_.push_back(cookie);
  answers_.emplace_back(clsid, std::move(answer));
}

void ConnectionClasses::Serve(const CLSID& clsid, CComPtr<LateObject> object) {
  auto answer = std::make_shared<Answer>();
  answer->object = std::move(object);
  Register(clsid, std::move(answer));
}

void ConnectionClasses::Refuse(const CLSID& clsid, HRESULT hr, std::u16string text) {
  auto answer = std::make_shared<Answer>();
  answer->hr = hr;
  answer->text = std::move(text);
  Register(clsid, std::move(answer));
}

int ConnectionClasses::Created(const CLSID& clsid) const {
  int count = 0;
  for (const auto& [id, answer] : answers_) {
    if (IsEqualGUID(id, clsid)) count += answer->created;
  }
  return count;
}

}  // namespace kxtest
