// The stub factory class of each factory kind, generated from the stub rows of the type table,
// against the choice the link and the factory service have always made (written out here,
// independently of the table).
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "connection/factory_slot_table.h"
#include "connection/factory_stub_kinds.h"

namespace {

TEST(FactoryStubKinds, EachKindHasTheStubTheLinkHasAlwaysMade) {
  const struct {
    LONG kind;
    KxFactoryClass stub;
    const char16_t* className;
  } cases[] = {
      {0, KxFactoryClass::kGenericStub, u"GenericKxBaseFactoryEXStub"},
      {1, KxFactoryClass::kGenericStub, u"GenericKxBaseFactoryEXStub"},
      {2, KxFactoryClass::kSimpleKeyStub, u"KxSimpleKeyFactoryStub"},
      {3, KxFactoryClass::kDependentStub, u"KxBaseDependentFactoryStub"},
      {4, KxFactoryClass::kChildStub, u"KxBaseChildFactoryStub"},
      {5, KxFactoryClass::kTreeStub, u"KxBaseTreeFactoryStub"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Preset to a class that is no stub, so a call that answers true without writing its result
    // fails the comparison below.
    KxFactoryClass stub = KxFactoryClass::kBug;
    ASSERT_TRUE(Global::StubFactoryClassOfKind(c.kind, &stub));
    EXPECT_EQ(stub, c.stub);
    const WCHAR* name = Global::FactoryClassName(stub);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(name), c.className);
    EXPECT_EQ(Global::FactorySlotRow(stub), nullptr) << "a stub has no cache slot";
    EXPECT_EQ(Global::FactoryClassRow(stub), nullptr) << "a stub has no type of its own";
  }
  // The loop above shows that each expected kind is answered; this part compares the table itself.
  // An added or missing row changes the count of 6, and a row out of order fails at its index,
  // since row i must hold kind i.
  int count = 0;
  const KxFactoryStubKind* rows = Global::FactoryStubKinds(&count);
  ASSERT_EQ(count, static_cast<int>(std::size(cases)));
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(rows[i].factoryKind, cases[i].kind) << "kinds in order, each once";
    EXPECT_EQ(rows[i].stubClass, cases[i].stub);
  }
}

TEST(FactoryStubKinds, KindsOutsideTheTableHaveNoStub) {
  // Takes the values just outside the range 0 to 5 on both sides, and one far above it.
  for (LONG kind : {-1L, 6L, 100L}) {
    KxFactoryClass stub = KxFactoryClass::kBug;
    EXPECT_FALSE(Global::StubFactoryClassOfKind(kind, &stub)) << kind;
    EXPECT_EQ(stub, KxFactoryClass::kBug) << "left as it was for kind " << kind;
  }
  // The result pointer may be null when a caller only wants to know whether a kind has a stub.
  EXPECT_TRUE(Global::StubFactoryClassOfKind(3, nullptr));
}

}  // namespace
