#include "users/settings_container.h"

#include <gtest/gtest.h>

#include "support/fake_object.h"

namespace {

class CountedSetting : public TSettingObject {
 public:
  explicit CountedSetting(int& alive) : alive_(alive) { ++alive_; }
  ~CountedSetting() override { --alive_; }

 private:
  int& alive_;
};

class HeldDouble : public kxtest::FakeRoot, public IUnknown {
 public:
  BEGIN_COM_MAP(HeldDouble)
    COM_INTERFACE_ENTRY(IUnknown)
  END_COM_MAP()
};

TEST(TSettingsContainer, ClearFreesTheObjectsAndDropsTheReference) {
  int alive = 0;
  CComPtr<HeldDouble> held = kxtest::MakeFake<HeldDouble>();
  TSettingsContainer container;
  container.FirstList().emplace_back(u"grid", std::make_unique<CountedSetting>(alive));
  container.SecondList().emplace_back(u"tree", std::make_unique<CountedSetting>(alive));
  container.SetCounter(4);
  container.SetHeld(held);
  EXPECT_EQ(alive, 2);
  EXPECT_EQ(held.p->AddRef(), 3u);
  held.p->Release();

  container.Clear();
  EXPECT_EQ(alive, 0);
  EXPECT_TRUE(container.FirstList().empty());
  EXPECT_TRUE(container.SecondList().empty());
  EXPECT_EQ(container.Counter(), 0);
  EXPECT_EQ(container.Held(), nullptr);
  EXPECT_EQ(held.p->AddRef(), 2u);
  held.p->Release();
}

}  // namespace
