// The entity-data creators while threads make data objects of a type code whose creator the test
// thread registers and removes over and over: every answer is a data object of the type or the
// clear "not available" error, never anything in between.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "framework/entity_data_creators.h"
#include "framework/kx_base_field.h"
#include "runtime/small_records/object_type_info.h"
#include "support/error_text.h"
#include "support/reload_race.h"
#include "support/seam_guard.h"

namespace {

// A data class that never talks to a server.
class RacedRowData : public CKxBaseField {
 public:
  explicit RacedRowData(const CObjectTypeInfo* type) : CKxBaseField(type) {}
  HRESULT _DoPost_(const CBstr&, CBstr&, const CRemApiLinkXPtr&, LONG) override { return E_NOTIMPL; }
  HRESULT SendFetchRequest(const CBstr&, CBstr&, const CRemApiLinkXPtr&) override { return E_NOTIMPL; }
};

TEST(EntityDataCreatorsThreadsTest, MakersSeeEitherTheCreatorOrItsAbsenceWhileItComesAndGoes) {
  constexpr LONG kCode = 9311;
  const CObjectTypeInfo type(kCode, u"RACED_ROWS", u"", 30, 3, GUID_NULL, u"RR_ID", u"", 2, u"", false);
  kxtest::SeamGuards seams;
  seams.Install(&Global::RegisterEntityDataCreator, kCode, nullptr);
  std::atomic<int> made{0}, missing{0}, wrong{0};
  kxtest::RaceReadersAgainstReloads(
      [&](int) {
        RefPtr<CKxBaseField> data;
        const HRESULT hr = Global::CreateEntityData(&type, u"CRacedRowData", data);
        if (hr == S_OK && dynamic_cast<RacedRowData*>(data.Get()) && &data->Type() == &type) {
          ++made;
        } else if (hr == E_NOTIMPL && data.IsNull() &&
                   kxtest::TakeErrorDescription() == u"CRacedRowData is not available.") {
          ++missing;
        } else {
          ++wrong;
        }
      },
      [&](int round) {
        if (round % 2 == 0) {
          Global::RegisterEntityDataCreator(kCode, &KxNewEntityData<RacedRowData>);
        } else {
          EXPECT_TRUE(Global::UnregisterEntityDataCreator(kCode, &KxNewEntityData<RacedRowData>));
        }
      });
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GT(made.load() + missing.load(), 0);
}

}  // namespace
