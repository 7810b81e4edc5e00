/*
 * Checks how an entity's VCS property decides whether it has version control, and how the default
 * run name is built from the local time. The entity is a late-bound double: the code under test
 * looks the name up through GetIDsOfNames and then reads it through Invoke, which returns the
 * prepared variant or failure and counts the reads. The run name tests set the test clock first,
 * since the name is made from it.
 */
#include <gtest/gtest.h>

#include <string>

#include "entity/entity_utils.h"
#include "kx/comutil.h"
#include "kx/text.h"
#include "support/fake_object.h"
#include "support/local_test_clock.h"

namespace {

// An entity reached late-bound: answers VCS (when it has the member) with the value set, or fails
// with the HRESULT set.
class EntityDouble : public kxtest::FakeRoot, public KxNotImplemented<IDispatch> {
 public:
  BEGIN_COM_MAP(EntityDouble)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()

  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    // With hasVcs off the lookup itself fails, so there is no id to invoke and reads says nothing
    // about that case.
    if (count != 1 || !hasVcs || _wcsicmp(names[0], u"VCS") != 0) return DISP_E_UNKNOWNNAME;
    ids[0] = 7;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (id != 7) return DISP_E_MEMBERNOTFOUND;
    // Counted before the flags and the failure are looked at, so a read that fails counts as well.
    ++reads;
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (FAILED(failure)) return failure;
    return VariantCopy(result, &vcs);
  }

  bool hasVcs = true;
  HRESULT failure = S_OK;
  _variant_t vcs;
  int reads = 0;
};

// The cast selects the IDispatch constructor of _variant_t, so the variant holds an automation
// object.
_variant_t AsVariant(EntityDouble* object) { return _variant_t(static_cast<IDispatch*>(object)); }

TEST(HasVersionControl, TrueOnlyForAnObjectAnswer) {
  CComPtr<EntityDouble> versionObject = kxtest::MakeFake<EntityDouble>();
  struct Case {
    const char* what;
    void (*setup)(EntityDouble&, IDispatch* object);
    bool expected;
  };
  const Case cases[] = {
      {"an object", [](EntityDouble& e, IDispatch* object) { e.vcs = _variant_t(object); }, true},
      {"an unknown object",
       [](EntityDouble& e, IDispatch* object) {
         e.vcs.Clear();
         e.vcs.vt = VT_UNKNOWN;
         e.vcs.punkVal = object;
         // The variant releases its object when it is cleared, so a pointer stored by hand needs a
         // reference of its own.
         object->AddRef();
       },
       true},
      {"empty", [](EntityDouble& e, IDispatch*) { e.vcs.Clear(); }, false},
      {"a null object", [](EntityDouble& e, IDispatch*) { e.vcs = _variant_t(static_cast<IDispatch*>(nullptr)); }, false},
      {"a number", [](EntityDouble& e, IDispatch*) { e.vcs = _variant_t(LONG{1}); }, false},
      {"a failing read", [](EntityDouble& e, IDispatch*) { e.failure = E_FAIL; }, false},
      {"no such member", [](EntityDouble& e, IDispatch*) { e.hasVcs = false; }, false},
  };
  for (const Case& c : cases) {
    CComPtr<EntityDouble> entity = kxtest::MakeFake<EntityDouble>();
    c.setup(*entity, versionObject);
    EXPECT_EQ(HasVersionControl(AsVariant(entity)), c.expected) << c.what;
    // The property is read exactly once, also when the read fails: no retry and no second look at
    // the value.
    if (entity->hasVcs) {
      EXPECT_EQ(entity->reads, 1) << c.what;
    }
  }
}

TEST(HasVersionControl, FalseForWhatIsNoAutomationObject) {
  EXPECT_FALSE(HasVersionControl(_variant_t(LONG{42})));
  EXPECT_FALSE(HasVersionControl(_variant_t(u"text")));
  EXPECT_FALSE(HasVersionControl(_variant_t()));
  EXPECT_FALSE(HasVersionControl(_variant_t(static_cast<IDispatch*>(nullptr))));

  CComPtr<EntityDouble> versionObject = kxtest::MakeFake<EntityDouble>();
  CComPtr<EntityDouble> entity = kxtest::MakeFake<EntityDouble>();
  entity->vcs = _variant_t(static_cast<IDispatch*>(versionObject));
  // A plain VARIANT has no destructor that releases, so it may borrow the reference that entity
  // holds for the length of the call.
  VARIANT unknown;
  unknown.vt = VT_UNKNOWN;
  unknown.punkVal = static_cast<IDispatch*>(entity);
  EXPECT_TRUE(HasVersionControl(unknown));
}

TEST(MakeDefaultRunName, MonthDayAndTimeWithoutLeadingZeros) {
  // One-digit values show the missing padding: 14 March, 09:05:07 becomes 3-14 9-5-7.
  kxtest::SetLocalTime(2026, 3, 14, 9, 5, 7);
  EXPECT_EQ(MakeDefaultRunName(), u"Run 3-14 9-5-7");
  kxtest::SetLocalTime(2026, 12, 31, 23, 59, 0);
  EXPECT_EQ(MakeDefaultRunName(), u"Run 12-31 23-59-0");
}

}  // namespace
