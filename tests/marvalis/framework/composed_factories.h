// Factory classes declared with the composition rules of the factory levels, as the factory
// classes of the object model are: one on the root level (its own interface is IBaseFactory), one
// on the simple-key level whose own map names ISupportEntitySubtypes, and a generic stub factory.
// Their descriptions are written here as the interface generator writes a coclass's. They answer
// IsPasteToCurrentProject themselves (for the tests: "here" is this project) to show that the COM
// members reach the CBaseFactory part's operations.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "composed_entities.h"
#include "framework/factory_com_levels.h"
#include "support/string_text.h"

namespace kxtest {

inline constexpr CLSID CLSID_TestRootFactory = {0x5e0c7a10, 0x2b41, 0x4c7e, {0x9d, 0x31, 0x12, 0, 0, 0, 0, 1}};
inline constexpr CLSID CLSID_TestSimpleKeyFactory = {0x5e0c7a10, 0x2b41, 0x4c7e, {0x9d, 0x31, 0x12, 0, 0, 0, 0, 2}};
inline constexpr CLSID CLSID_TestStubFactory = {0x5e0c7a10, 0x2b41, 0x4c7e, {0x9d, 0x31, 0x12, 0, 0, 0, 0, 3}};

// The clipboard texts the test factories were asked about.
struct PasteQuestions {
  std::vector<std::u16string> asked;
  bool Answer(const CBstr& clipboard) {
    asked.emplace_back(clipboard.GetString());
    return asked.back() == u"here";
  }
};

struct KxClass_TestRootFactory : TestClassDescription<&CLSID_TestRootFactory> {
  static constexpr const char16_t* kName = u"TestRootFactory";
  typedef KxMapEntries<> Map;
  typedef KxLateBound<> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds> ErrorInfo;
};

class CTestRootFactory : public CKxBaseFactory<CTestSimpleKeyEntity, CTestRootFactory, IBaseFactory>,
                         public CComCoClass<CTestRootFactory> {
  KX_COCLASS_ON(CTestRootFactory, TestRootFactory, CKxBaseFactory<CTestSimpleKeyEntity, CTestRootFactory, IBaseFactory>)
  CTestRootFactory() : CKxBaseFactory(2, u"BUG") {}
  bool IsPasteToCurrentProject(const CBstr& clipboard) override { return paste.Answer(clipboard); }
  PasteQuestions paste;
};

struct KxClass_TestSimpleKeyFactory : TestClassDescription<&CLSID_TestSimpleKeyFactory> {
  static constexpr const char16_t* kName = u"TestSimpleKeyFactory";
  typedef KxMapEntries<KxMapEntry<ISupportEntitySubtypes>> Map;
  typedef KxLateBound<> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds> ErrorInfo;
};

typedef CKxSimpleKeyFactory<CTestSimpleKeyEntity, SimpleKeyEntityData, class CTestSimpleKeyFactory, IBaseFactoryEx>
    TestSimpleKeyFactoryLevel;

class CTestSimpleKeyFactory : public TestSimpleKeyFactoryLevel, public CComCoClass<CTestSimpleKeyFactory> {
  KX_COCLASS_ON(CTestSimpleKeyFactory, TestSimpleKeyFactory, TestSimpleKeyFactoryLevel)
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
};

// As the stub factories over the simple-key, dependent, child and tree levels: ISupportErrorInfo
// first (the stub map itself has none).
struct KxClass_TestStubFactory : TestClassDescription<&CLSID_TestStubFactory> {
  static constexpr const char16_t* kName = u"TestStubFactory";
  typedef KxMapEntries<KxMapEntry<ISupportErrorInfo>> Map;
  typedef KxLateBound<> LateBound;
  typedef KxErrorInfoList<KxErrorInfoMode::kAdds> ErrorInfo;
};

typedef KxFactoryStubTemplate<
    CKxBaseOwnedFactory<CTestSimpleKeyEntity, SimpleKeyEntityData, class CTestStubFactory, IBaseFactoryEx>>
    TestStubFactoryLevel;

class CTestStubFactory : public TestStubFactoryLevel, public CComCoClass<CTestStubFactory> {
  KX_COCLASS_ON(CTestStubFactory, TestStubFactory, TestStubFactoryLevel)
  bool IsPasteToCurrentProject(const CBstr& clipboard) override { return paste.Answer(clipboard); }
  PasteQuestions paste;
};

}  // namespace kxtest
