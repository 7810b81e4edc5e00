// The per-type caches of one requirement factory asked from four threads for two types while the
// test thread empties them again and again: every answer is a complete list of the type's fields
// (a cached one or a fresh one) and every relevance answer is the type's.
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kx/com/combstr.h"
#include "metadata_field_objects.h"
#include "req_fixture.h"
#include "support/com_text.h"
#include "support/reload_race.h"

namespace reqtest {
namespace {

std::vector<std::u16string> FieldNames(IList* list) {
  std::vector<std::u16string> names;
  LONG count = 0;
  if (FAILED(list->get_Count(&count))) return {u"<no count>"};
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    CComPtr<IKxField> field;
    if (FAILED(list->get_Item(i, &item)) || item.vt != VT_DISPATCH || !item.pdispVal ||
        FAILED(item.pdispVal->QueryInterface(KxIidOf<IKxField>(), reinterpret_cast<void**>(&field))))
      return {u"<no field>"};
    CComBSTR name;
    if (FAILED(field->get_Name(&name))) return {u"<no name>"};
    names.push_back(kxtest::Text(name));
  }
  return names;
}

class ReqTypesThreadsTest : public ReqTest {};

TEST_F(ReqTypesThreadsTest, TheCachesStayWholeWhileTheyAreEmptied) {
  CComPtr<ISupportEntityTypes> entityTypes = EntityTypes();
  ASSERT_TRUE(entityTypes);
  struct Expected {
    const char16_t* type;
    std::vector<std::u16string> fields;
    const char16_t* relevant;
    const char16_t* irrelevant;
  };
  const Expected expected[] = {
      {u"Functional", {u"RQ_REQ_NAME", u"RQ_REQ_STATUS"}, u"RQ_REQ_HIDDEN", u"RQ_USER_01"},
      {u"Business Model", {u"RQ_USER_01"}, u"RQ_USER_01", u"RQ_REQ_NAME"},
  };
  std::mutex seenLock;
  std::set<IList*> seen;
  kxtest::RaceReadersAgainstReloads(
      [&](int reader) {
        const Expected& e = expected[reader % 2];
        CComPtr<IList> list;
        const HRESULT hr = entityTypes->GetTypedFields(CComBSTR(e.type), &list);
        EXPECT_EQ(hr, S_OK);
        if (!list) return;
        EXPECT_EQ(FieldNames(list), e.fields);
        VARIANT_BOOL relevant = VARIANT_FALSE, irrelevant = VARIANT_TRUE;
        EXPECT_EQ(entityTypes->IsFieldRelevantToType(CComBSTR(e.relevant), CComBSTR(e.type), &relevant), S_OK);
        EXPECT_EQ(entityTypes->IsFieldRelevantToType(CComBSTR(e.irrelevant), CComBSTR(e.type), &irrelevant), S_OK);
        EXPECT_EQ(relevant, VARIANT_TRUE);
        EXPECT_EQ(irrelevant, VARIANT_FALSE);
        std::lock_guard<std::mutex> hold(seenLock);
        seen.insert(list.p);
      },
      [&](int) { Global::ClearRequirementTypeCaches(*req_); }, 40, 4, 40);
  EXPECT_GE(seen.size(), 2u) << "both types' lists were seen";
}

}  // namespace
}  // namespace reqtest
