#include "runtime/com/x_multi_dual_impl.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A dual interface part with scripted answers: the names it knows and what Invoke returns.
class ScriptedDispatch : public IDispatch {
 public:
  ScriptedDispatch(std::map<std::u16string, DISPID> names, HRESULT invokeResult)
      : names_(std::move(names)), invokeResult_(invokeResult) {}

  HRESULT QueryInterface(REFIID, void** object) override { return *object = nullptr, E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT* count) override { return *count = 1, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override { return *info = nullptr, S_FALSE; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* dispids) override {
    auto it = names_.find(names[0]);
    if (it == names_.end()) return DISP_E_UNKNOWNNAME;
    dispids[0] = it->second;
    for (UINT i = 1; i < count; ++i) dispids[i] = static_cast<DISPID>(i - 1);
    return S_OK;
  }
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    invoked.push_back(dispid);
    return invokeResult_;
  }
  std::vector<DISPID> invoked;

 private:
  std::map<std::u16string, DISPID> names_;
  HRESULT invokeResult_;
};

class Object : public XMultiDualImpl {
 public:
  HRESULT QueryInterface(REFIID, void** object) override { return *object = nullptr, E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
};

DISPID Resolve(IDispatch& d, const char16_t* name, HRESULT* hr, DISPID* argument = nullptr) {
  LPOLESTR names[2] = {const_cast<LPOLESTR>(name), const_cast<LPOLESTR>(u"arg")};
  DISPID ids[2] = {-7, -7};
  *hr = d.GetIDsOfNames(GUID_NULL, names, argument ? 2 : 1, 0, ids);
  if (argument) *argument = ids[1];
  return ids[0];
}

HRESULT Call(IDispatch& d, DISPID id) {
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  return d.Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
}

TEST(XMultiDualImplTest, WithoutEntriesNothingResolves) {
  Object o;
  UINT count = 9;
  EXPECT_EQ(o.GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  ITypeInfo* info = nullptr;
  EXPECT_EQ(o.GetTypeInfo(0, 0, &info), E_NOTIMPL);
  HRESULT hr;
  Resolve(o, u"Anything", &hr);
  EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);
  EXPECT_EQ(Call(o, 0), DISP_E_UNKNOWNINTERFACE);
  EXPECT_EQ(Call(o, DISPID_NEWENUM), DISP_E_UNKNOWNINTERFACE);
}

TEST(XMultiDualImplTest, NamesCarryTheIndexOfTheFirstInterfaceThatKnowsThem) {
  ScriptedDispatch a({{u"Shared", 3}, {u"OnlyA", 4}}, S_OK);
  ScriptedDispatch b({{u"Shared", 9}, {u"OnlyB", 5}}, S_OK);
  Object o;
  o.AddInterface(&a);
  o.AddInterface(nullptr);  // ignored: b keeps index 1
  o.AddInterface(&b);
  UINT count = 0;
  o.GetTypeInfoCount(&count);
  EXPECT_EQ(count, 1u);
  ITypeInfo* info = nullptr;
  EXPECT_EQ(o.GetTypeInfo(0, 0, &info), S_FALSE);  // the first entry's answer

  HRESULT hr;
  DISPID argument = -7;
  EXPECT_EQ(Resolve(o, u"OnlyB", &hr, &argument), 0x10005);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(argument, 0);  // named-argument ids are left as the interface gave them
  EXPECT_EQ(Resolve(o, u"Shared", &hr), 3);
  EXPECT_EQ(Resolve(o, u"OnlyA", &hr), 4);
  Resolve(o, u"Nobody", &hr);
  EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);

  EXPECT_EQ(Call(o, 0x10005), S_OK);
  EXPECT_EQ(b.invoked, std::vector<DISPID>{5});
  EXPECT_EQ(Call(o, 5), S_OK);  // high word 0 reaches the first interface
  EXPECT_EQ(a.invoked, std::vector<DISPID>{5});
  EXPECT_EQ(Call(o, 0x20001), DISP_E_UNKNOWNINTERFACE);  // high word equals the entry count
  EXPECT_EQ(Call(o, 0x7FFF0001), DISP_E_UNKNOWNINTERFACE);
}

TEST(XMultiDualImplTest, NegativeDispidsAreOfferedToEveryInterfaceInTurn) {
  struct Case {
    HRESULT first, second, expected;
  } cases[] = {
      {DISP_E_MEMBERNOTFOUND, S_OK, S_OK},
      {S_FALSE, E_FAIL, S_FALSE},  // the first success returns at once
      {E_INVALIDARG, DISP_E_MEMBERNOTFOUND, E_INVALIDARG},
      {E_INVALIDARG, E_ACCESSDENIED, E_ACCESSDENIED},  // the last failure wins
      {DISP_E_MEMBERNOTFOUND, DISP_E_MEMBERNOTFOUND, DISP_E_UNKNOWNINTERFACE},
  };
  for (const Case& c : cases) {
    ScriptedDispatch a({}, c.first), b({}, c.second);
    Object o;
    o.AddInterface(&a);
    o.AddInterface(&b);
    EXPECT_EQ(Call(o, DISPID_NEWENUM), c.expected);
    EXPECT_EQ(a.invoked, std::vector<DISPID>{DISPID_NEWENUM});
    EXPECT_EQ(b.invoked.size(), SUCCEEDED(c.first) ? 0u : 1u);
  }
}

// An object whose dual parts are members of its own, registered in its constructor, as every class
// of the object model does: objects of the class share their entry table, yet each call reaches
// the parts of the object it was made on, also after the first object is gone.
class OwnParts : public XMultiDualImpl {
 public:
  explicit OwnParts(bool withSecond) {
    AddInterface(&first);
    if (withSecond) AddInterface(&second);
  }
  HRESULT QueryInterface(REFIID, void** object) override { return *object = nullptr, E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  ScriptedDispatch first{{{u"One", 1}}, S_OK};
  ScriptedDispatch second{{{u"Two", 2}}, S_OK};
};

TEST(XMultiDualImplTest, ObjectsOfOneClassEachReachTheirOwnParts) {
  auto early = std::make_unique<OwnParts>(true);
  OwnParts a(true), b(true), shorter(false);
  early.reset();
  HRESULT hr;
  EXPECT_EQ(Resolve(b, u"Two", &hr), 0x10002);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(Call(b, 0x10002), S_OK);
  EXPECT_EQ(Call(a, 1), S_OK);
  EXPECT_EQ(b.second.invoked, std::vector<DISPID>{2});
  EXPECT_EQ(a.first.invoked, std::vector<DISPID>{1});
  EXPECT_TRUE(a.second.invoked.empty());
  EXPECT_TRUE(b.first.invoked.empty());
  // An object that registered fewer parts has fewer entries.
  Resolve(shorter, u"Two", &hr);
  EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);
  EXPECT_EQ(Call(shorter, 0x10002), DISP_E_UNKNOWNINTERFACE);
  EXPECT_EQ(Call(shorter, DISPID_NEWENUM), S_OK);
  EXPECT_EQ(shorter.first.invoked, std::vector<DISPID>{DISPID_NEWENUM});
  EXPECT_TRUE(shorter.second.invoked.empty());
}

}  // namespace
