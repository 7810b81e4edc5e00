// The entity data object's own state: flags, initialisation without a project, the link factory
// and the neighbourhood's argument checks. No server is needed for these.
#include <gtest/gtest.h>

#include "connection/server_link.h"
#include "kx/comutil.h"
#include "metadata/object_type_manager.h"
#include "simple_key_entity.h"
#include "support/com_text.h"
#include "support/error_text.h"

namespace {

// Calls an entity's data object directly and checks the HRESULTs and out-parameters it answers.
// Each test gets its own object type manager and its own entity, built on the type found under the
// table name BUG, and Data() reaches the data object inside that entity. The type pointer comes
// from the manager, so the manager has to exist before the entity is made and the entity has to go
// before the manager does.
class EntityStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Global::CreateObjectTypeManager();
    type_ = Global::GetObjectTypeManager().FindByTableName(u"BUG");
    // A fatal failure here makes gtest skip the test body but still run TearDown, which copes with
    // an entity that was never made.
    ASSERT_NE(type_, nullptr);
    entity_ = kxtest::MakeSimpleKeyEntity(type_);
  }
  void TearDown() override {
    entity_ = nullptr;
    Global::DestroyObjectTypeManager();
  }
  CKxBaseField& Data() { return entity_->Data(); }

  const CObjectTypeInfo* type_ = nullptr;
  CComPtr<kxtest::SimpleKeyEntity> entity_;
};

TEST_F(EntityStateTest, InitializeWithoutAConnectedProjectAnswers1021AndTouchesNothing) {
  CRemApiLinkXPtr link;  // no context, no session
  // The low word of 0x800403FD is 0x3FD, which is the 1021 of the test's name.
  EXPECT_EQ(Data().Initialize(link, true, true, true, _variant_t(5L)), static_cast<HRESULT>(0x800403FD));
  VARIANT_BOOL isVirtual = VARIANT_TRUE;
  EXPECT_EQ(Data().get_Virtual(&isVirtual), S_OK);
  EXPECT_EQ(isVirtual, VARIANT_FALSE);
  _variant_t id;
  EXPECT_EQ(Data().get_ID(&id), S_OK);
  EXPECT_EQ(id.vt, VT_EMPTY);
  EXPECT_FALSE(Data().HasVirtualFather());
  EXPECT_TRUE(Data().ProjectData().IsNull());
}

TEST_F(EntityStateTest, AutoPostAndAutoUnlockAreTrueOnlyForVariantTrueExactly) {
  struct Case {
    VARIANT_BOOL given;
    VARIANT_BOOL read;
  } cases[] = {{VARIANT_TRUE, VARIANT_TRUE}, {1, VARIANT_FALSE}, {0, VARIANT_FALSE}, {2, VARIANT_FALSE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    VARIANT_BOOL read = 7;
    // Setting the flag to true first means a put that ignored its argument could not pass the
    // false cases on a leftover false.
    ASSERT_EQ(Data().put_AutoPost(VARIANT_TRUE), S_OK);
    ASSERT_EQ(Data().put_AutoPost(c.given), S_OK);
    ASSERT_EQ(Data().get_AutoPost(&read), S_OK);
    EXPECT_EQ(read, c.read);
    ASSERT_EQ(Data().put_AutoUnlock(VARIANT_TRUE), S_OK);
    ASSERT_EQ(Data().put_AutoUnlock(c.given), S_OK);
    ASSERT_EQ(Data().get_AutoUnlock(&read), S_OK);
    EXPECT_EQ(read, c.read);
  }
}

TEST_F(EntityStateTest, FlagsOfANewDataObject) {
  // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so a getter that returned S_OK without writing
  // would be noticed.
  VARIANT_BOOL flag = 7;
  ASSERT_EQ(Data().get_AutoPost(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  ASSERT_EQ(Data().get_AutoUnlock(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  ASSERT_EQ(Data().get_Modified(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(Data().get_AutoPost(nullptr), E_POINTER);
  EXPECT_EQ(Data().get_Virtual(nullptr), E_POINTER);
  EXPECT_EQ(Data().get_ID(nullptr), E_POINTER);
  kxtest::OutBstr name;
  ASSERT_EQ(Data().get_TypeName(&name), S_OK);
  EXPECT_EQ(name.Text(), u"BUG");
}

TEST_F(EntityStateTest, LinkFactoryIsRefusedNamingTheEntitysCoclass) {
  CComPtr<IDispatch> factory;
  EXPECT_EQ(Data().get_LinkFactory(&factory), static_cast<HRESULT>(0x8004145A));
  EXPECT_EQ(factory, nullptr);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Current entity type does not have LinkFactory");
  VARIANT_BOOL linkage = VARIANT_TRUE;
  EXPECT_EQ(Data().get_HasOthersLinkage(&linkage), S_OK);
  EXPECT_EQ(linkage, VARIANT_FALSE);
}

TEST_F(EntityStateTest, NeighborhoodArgumentsAreCheckedFirst) {
  VARIANT ids[2];
  ids[0].vt = VT_I4;
  ids[0].lVal = 1;
  ids[1].vt = VT_I4;
  ids[1].lVal = 2;
  // Each call carries one bad argument: first a negative last argument with a good array, then a
  // null array with a last argument of 0.
  EXPECT_EQ(Data()._SetNeighborhood_(ids, 2, -1), E_INVALIDARG);
  EXPECT_EQ(Data()._SetNeighborhood_(nullptr, 2, 0), E_POINTER);
}

}  // namespace
