// Factory classes declared with the composition rules of the factory levels, as the factory
// classes of the object model are: one on the root level (its own interface is IBaseFactory), one
// on the simple-key level whose own map names ISupportEntitySubtypes, one whose child factories are
// bound to their owner, and a generic stub factory. They are made from their coclasses' skeletons
// (idl/test/framework_composed_factories.idl). Some answer IsPasteToCurrentProject themselves (for
// the tests: "here" is this project) to show that the COM members reach the CBaseFactory part's
// operations.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "composed_entities.h"
#include "framework/factory_com_levels.h"
#include "framework_composed_factories_classes.h"
#include "support/string_text.h"

namespace kxtest {
class CTestOwnerBoundFactory;
}  // namespace kxtest

// The owner-bound test class's parent key, as the factory facts give the real ones theirs.
template <>
inline constexpr KxFactoryBodies kKxFactoryBodies<kxtest::CTestOwnerBoundFactory>{
    .parentKey = u"BG_PARENT_ID"};

namespace kxtest {

// The clipboard texts the test factories were asked about.
struct PasteQuestions {
  std::vector<std::u16string> asked;
  bool Answer(const CBstr& clipboard) {
    asked.emplace_back(clipboard.GetString());
    return asked.back() == u"here";
  }
};

class CTestRootFactory : public KxImplements_TestRootFactory<CTestRootFactory> {
 public:
  CTestRootFactory() : KxImplements_TestRootFactory(2, u"BUG") {}
  bool IsPasteToCurrentProject(const CBstr& clipboard) override { return paste.Answer(clipboard); }
  PasteQuestions paste;
};

class CTestSimpleKeyFactory : public KxImplements_TestSimpleKeyFactory<CTestSimpleKeyFactory> {
  typedef KxImplements_TestSimpleKeyFactory<CTestSimpleKeyFactory> TestSimpleKeyFactoryLevel;

 public:
  CTestSimpleKeyFactory() : TestSimpleKeyFactoryLevel(2, u"BUG") {}

  // The factory's lock, counted so that a test sees whether some thread holds it.
  void Lock() override {
    TestSimpleKeyFactoryLevel::Lock();
    ++lockDepth;
  }
  void Unlock() override {
    --lockDepth;
    TestSimpleKeyFactoryLevel::Unlock();
  }
  std::atomic<int> lockDepth{0};

  // The records of other tables handed on, and whether the factory's lock was held then.
  struct Related {
    std::u16string record;
    bool lockHeld;
  };
  std::vector<Related> related;
  HRESULT NotifyRelatedChange(const CRemApiLinkXPtr&, const CBstr& record) override {
    related.push_back({kxtest::Text(record), lockDepth > 0});
    return S_OK;
  }

  // Runs, when set, at the start of every list fetch (a test throws from it), with the fetch.
  std::function<void(const CFactoryFetchContext&)> onFetch;
  HRESULT FetchList(CFactoryFetchContext& context) override {
    if (onFetch) onFetch(context);
    return TestSimpleKeyFactoryLevel::FetchList(context);
  }
  // The name field its lists are ordered by (as a child or tree factory's), and the filter object
  // its Filter hands out; none of either when null. filtersMade counts the Filter calls.
  const WCHAR* nameField = nullptr;
  const WCHAR* ListNameField() override { return nameField; }
  CComPtr<IDispatch> filter;
  int filtersMade = 0;
  HRESULT get_Filter(IUnknown* owner, IDispatch** made) override {
    ++filtersMade;
    if (!filter) return CBaseFactory::get_Filter(owner, made);
    return filter.CopyTo(made);
  }
};

// As the factories whose child factories are bound to their owner (the requirement, test, folder
// and test-set factories), with the parent-key field BG_PARENT_ID; its children lists group
// through `grouping` (the factory part's refusal when null).
class CTestOwnerBoundFactory : public KxImplements_TestOwnerBoundFactory<CTestOwnerBoundFactory> {
 public:
  CTestOwnerBoundFactory() : KxImplements_TestOwnerBoundFactory(2, u"BUG") {}

  CComPtr<IDispatch> grouping;
  HRESULT get_GroupingManager(IUnknown* owner, IDispatch** manager) override {
    if (!grouping) return CBaseFactory::get_GroupingManager(owner, manager);
    return grouping.CopyTo(manager);
  }
};

// As the stub factories over the simple-key, dependent, child and tree levels: ISupportErrorInfo
// first (the stub map itself has none); it answers the shared factory members its coclass names.
class CTestStubFactory : public KxImplements_TestStubFactory<CTestStubFactory> {
 public:
  bool IsPasteToCurrentProject(const CBstr& clipboard) override { return paste.Answer(clipboard); }
  PasteQuestions paste;
};

}  // namespace kxtest
