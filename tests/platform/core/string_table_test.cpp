/*
 * Checks string lookup by module and numeric id: the program's own table, a null module standing
 * for the main program, and a table registered at run time under another handle. Lookups return
 * the length without the terminator, and zero for an unknown id.
 */
#include <gtest/gtest.h>

#include <string>

#include "kx/lasterror.h"
#include "kx/stringtable.h"

namespace {

const KxStringResource kTestStrings[] = {
    {108, u"New"},
    {200, u"A longer entry"},
};
KX_MODULE_STRING_TABLE(kTestStrings);

int TestProgramFunction() { return 1; }

TEST(StringTable, LoadsFromTheProgramsOwnTable) {
  HINSTANCE self = KxThisModule();
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self, KxModuleOf(reinterpret_cast<const void*>(&TestProgramFunction)));
  EXPECT_EQ(self, KxModuleOf(nullptr));  // the test program is the main program
  char16_t buffer[32];
  EXPECT_EQ(LoadStringW(self, 108, buffer, 32), 3);
  EXPECT_EQ(std::u16string(buffer), u"New");
  EXPECT_EQ(LoadStringW(nullptr, 200, buffer, 32), 14);  // null: the main program
  EXPECT_EQ(std::u16string(buffer), u"A longer entry");
}

TEST(StringTable, TruncatesAndLendsPointers) {
  HINSTANCE self = KxThisModule();
  char16_t buffer[5];
  // Five units hold four characters and the terminator, so the 14-unit entry is cut to "A lo".
  EXPECT_EQ(LoadStringW(self, 200, buffer, 5), 4);
  EXPECT_EQ(std::u16string(buffer), u"A lo");
  LPCWSTR lent = nullptr;
  // With a size of zero, the buffer argument receives a pointer to the table's own text instead of
  // a copy.
  EXPECT_EQ(LoadStringW(self, 200, reinterpret_cast<LPWSTR>(&lent), 0), 14);
  EXPECT_EQ(lent, kTestStrings[1].text);
}

TEST(StringTable, UnknownIdsAndModules) {
  char16_t buffer[8] = u"junk";
  SetLastError(0);
  EXPECT_EQ(LoadStringW(KxThisModule(), 999, buffer, 8), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(buffer[0], 0);
  int other_module_marker = 0;
  // The address of a local serves as a module handle that differs from the program's own.
  HINSTANCE fake = reinterpret_cast<HINSTANCE>(&other_module_marker);
  const KxStringResource extra[] = {{1, u"one"}};
  KxRegisterStringTable(fake, extra, 1);
  EXPECT_EQ(LoadStringW(fake, 1, buffer, 8), 3);
  EXPECT_EQ(LoadStringW(KxThisModule(), 1, buffer, 8), 0);  // tables are per module
  KxUnregisterStringTable(fake);
  EXPECT_EQ(LoadStringW(fake, 1, buffer, 8), 0);
}

}  // namespace
