// The fixture of the defect tests: the factory tests' logged-in project with the BUG fields the
// defect names (the release and cycle pairs on their tree edit styles, read through doubles of the
// release and cycle factories), the module's built classes installed (the link makes the defect
// factory of the defects' row), the item events recorded, and helpers over the scripted server
// ("PostBug", "GetBugValue", "DeleteBug", "GetSimilarBugsById", "GetSimilarBugsByText",
// "ObjectLock").
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base_factory_fixture.h"
#include "connection/link_connection.h"
#include "connection/remapi_context.h"
#include "defects/bug.h"
#include "defects/bug_factory.h"
#include "framework_seams_doubles.h"
#include "kx/com/combstr.h"
#include "kx/comutil.h"
#include "metadata/release_factories_seam.h"
#include "support/link_answers.h"
#include "support/seam_guard.h"
#include "support/server/field_record.h"

namespace bugtest {

using kxtest::FieldItems;

// Records the item events; a test may refuse OnAddingItem.
class BugEvents : public ILinkConnection {
 public:
  VARIANT_BOOL Fire_OnAddingItem(BSTR type, VARIANT) override {
    events.push_back(u"OnAddingItem " + std::u16string(type ? type : u""));
    return adding;
  }
  void Fire_OnAddItem(BSTR type, VARIANT) override { events.push_back(u"OnAddItem " + std::u16string(type ? type : u"")); }
  void Fire_OnUpdateItem(BSTR type, VARIANT) override {
    events.push_back(u"OnUpdateItem " + std::u16string(type ? type : u""));
  }
  void SetTransferWord(LONG) override {}
  HRESULT ConnectionObject(IDispatch**) override { return E_NOTIMPL; }

  VARIANT_BOOL adding = VARIANT_TRUE;
  std::vector<std::u16string> events;
};

// A release or cycle: IBaseField with its ID.
class TreeItem : public kxtest::FakeRoot, public KxNotImplemented<IBaseField, IDispatchImpl<IBaseField>> {
 public:
  BEGIN_COM_MAP(TreeItem)
    COM_INTERFACE_ENTRY(IBaseField)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  HRESULT get_ID(VARIANT* id) override {
    if (!id) return E_POINTER;
    id->vt = VT_I4;
    id->lVal = value;
    return S_OK;
  }
  LONG value = 0;
};
CComPtr<TreeItem> MakeTreeItem(LONG id);

// What the release and cycle factory doubles know: the release of each cycle.
struct ReleasePlan {
  std::map<LONG, LONG> releaseOfCycle;
};
extern ReleasePlan g_plan;
// The getters of the doubles (stored texts become TreeItem objects of their number).
HRESULT MakeReleases(const CRemApiLinkXPtr&, IReleaseFactoryInternal** factory);
HRESULT MakeCycles(const CRemApiLinkXPtr&, ICycleFactoryInternal** factory);

class BugTest : public factorytest::LinkBugFactoryTest {
 protected:
  fieldtest::Definitions Fields() const override;
  void InstallBugClass() override;
  void SetUp() override;
  void TearDown() override;

  // Item(id) of the defect factory, and its data object.
  CComPtr<IBug2> Defect(LONG id);
  // AddItem(Null): a new defect.
  CComPtr<IBug2> NewDefect();
  static CKxBaseBug& Data(IUnknown* defect);
  // The answer of GetBugValue for defects with their fields.
  static kxtest::WireAnswer Records(const std::vector<std::pair<LONG, FieldItems>>& records);
  // The request records of a server function's calls (the first record argument), in order.
  std::vector<FieldItems> Requests(const char* function);
  // The n-th call's arguments of a function.
  std::vector<std::string> Arguments(const char* function, size_t n = 0);
  // The value of an item of a record, "<absent>" when missing.
  static std::string ValueOf(const FieldItems& record, const std::string& name);
  // The lock answer of ObjectLock for BUG `id`, held by alice.
  static std::string LockAnswer(LONG id);
  std::u16string UserName();

  BugEvents events_;
  kxtest::SeamGuards seams_;
};

}  // namespace bugtest
