// The default run name with the dictionary of dictionary/ beside the program.
#include <gtest/gtest.h>

#include "entity/entity_utils.h"
#include "shared/translate/language_start.h"
#include "support/local_test_clock.h"

namespace {

TEST(TranslatedRunName, ThePrefixIsTranslated) {
  kxtest::LanguageStart start(0x0407);
  kxtest::SetLocalTime(2026, 3, 14, 9, 5, 7);
  EXPECT_EQ(MakeDefaultRunName(), u"Lauf 3-14 9-5-7");
}

}  // namespace
