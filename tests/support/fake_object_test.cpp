// Fakes made on the platform's object templates: the COM map answers QueryInterface, the
// wrapper counts references and destroys the fake with its last one.
#include "support/fake_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "kx/com/iclassfactory.h"
#include "kx/oaidl.h"

namespace {

// ISupportErrorInfo and IClassFactory each bring their own IUnknown base, so the fake can show
// that both lead to one identity.
class TwoFacedFake : public kxtest::FakeRoot, public ISupportErrorInfo, public IClassFactory {
 public:
  BEGIN_COM_MAP(TwoFacedFake)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IClassFactory)
  END_COM_MAP()

  ~TwoFacedFake() {
    // The flag is optional: a fake whose setup leaves it null, as in the second test, is destroyed
    // without reporting.
    if (destroyed) *destroyed = true;
  }
  HRESULT InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }
  HRESULT CreateInstance(IUnknown*, REFIID, void** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

  // Shared with the test, so the flag can still be read once the fake is gone.
  std::shared_ptr<bool> destroyed;
  int setting = 0;
};

TEST(FakeObject, TheMapAnswersAndTheLastReleaseDestroysTheFake) {
  auto destroyed = std::make_shared<bool>(false);
  CComPtr<TwoFacedFake> fake = kxtest::MakeFake<TwoFacedFake>([&](TwoFacedFake& f) { f.destroyed = destroyed; });
  ASSERT_TRUE(fake);
  EXPECT_EQ(fake->dwRef_, 1) << "the returned pointer holds the one reference";

  CComPtr<IClassFactory> factory;
  ASSERT_EQ(fake.QueryInterface(&factory), S_OK);
  EXPECT_EQ(static_cast<IClassFactory*>(fake.get()), factory.get());
  CComPtr<IUnknown> first, second;
  ASSERT_EQ(fake->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&first)), S_OK);
  ASSERT_EQ(factory->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&second)), S_OK);
  EXPECT_EQ(first.get(), second.get()) << "one identity whichever interface is asked";
  CComPtr<IDispatch> absent;
  EXPECT_EQ(fake.QueryInterface(&absent), E_NOINTERFACE);
  EXPECT_FALSE(absent);
  // Four references: `fake`, `factory`, `first` and `second`. The refused IDispatch query added
  // none.
  EXPECT_EQ(fake->dwRef_, 4);

  // These three releases take the count from 4 to 1, so the fake must survive until `fake` itself
  // is cleared.
  factory = nullptr;
  first = nullptr;
  second = nullptr;
  EXPECT_FALSE(*destroyed);
  fake = nullptr;
  EXPECT_TRUE(*destroyed);
}

TEST(FakeObject, SetupRunsBeforeTheFakeIsHandedOut) {
  CComPtr<TwoFacedFake> fake = kxtest::MakeFake<TwoFacedFake>([](TwoFacedFake& f) { f.setting = 7; });
  EXPECT_EQ(fake->setting, 7);
  // Hand detaches without releasing, so `handed` now carries the one reference and needs an
  // explicit Release, which returns 0 as the last one.
  IClassFactory* handed = kxtest::Hand<IClassFactory>(std::move(fake));
  EXPECT_FALSE(fake) << "the reference went with the handed pointer";
  EXPECT_EQ(handed->Release(), 0u);
}

}  // namespace
