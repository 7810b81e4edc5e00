// The object-type registry: the built-in rows as the entity code reads them, the three maps with
// their first-registration rule, extension types with their id kind and owner check, the module's
// registry, and lookups while another thread registers.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "KxAPIOLELib_fwd.h"
#include "kx/files.h"
#include "metadata/object_type_manager.h"
#include "module/module_entry.h"
#include "runtime/constants/module_values.h"
#include "runtime/errors/gen_exception.h"
#include "support/string_text.h"

namespace {

// The id the interface generator derives for the type library's class CoverageEntity: the
// descriptor must carry the id clients see, not one of its own.
constexpr CLSID kCoverageEntity = {0x20BC0905, 0x1895, 0x53ED, {0xAF, 0x82, 0xEE, 0x6C, 0xAF, 0xD2, 0x51, 0x2F}};
// The two extension classes differ in the second group and the last byte. The threaded test
// overwrites Data1 of the first one to get a separate class for each code.
constexpr CLSID kExtensionClass = {0x5E1A2B3C, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
constexpr CLSID kOtherExtensionClass = {0x5E1A2B3C, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};

// Codes well above the built-in ones.
constexpr LONG kHighestCodeProbed = 400;

// Each test gets a new fixture object and with it a new registry, so types registered by one test
// are not seen by the next.
class ObjectTypeManagerTest : public testing::Test {
 protected:
  // A missing table is recorded as a failure and answered with a placeholder of code -1, so the
  // caller's comparisons go on instead of reading through null. The placeholder is static because
  // a reference to it is returned.
  const CObjectTypeInfo& Builtin(const char16_t* table) {
    const CObjectTypeInfo* info = types_.FindByTableName(table);
    if (!info) ADD_FAILURE() << "no built-in type for the table";
    static const CObjectTypeInfo none(-1, nullptr, nullptr, 0, 0, GUID_NULL, nullptr, nullptr, 0, nullptr, false);
    return info ? *info : none;
  }
  // The arguments not offered here are fixed, so two calls with equal arguments describe exactly
  // the same type. The reuse test depends on that.
  const CObjectTypeInfo* RegisterExtension(LONG code, const char16_t* table, REFCLSID clsid, LONG kind = 0,
                                           VARTYPE idKind = VT_I4, std::optional<bool> ownerCheck = std::nullopt) {
    // The true after the subtype column says that the type has real subtypes, which makes its
    // subtype unchangeable.
    return types_.Register(code, table, nullptr, 30, 3, clsid, u"EX_ID", u"EX_VER_STAMP", u"EX_SUBTYPE_ID", true, kind,
                           idKind, ownerCheck);
  }

  CObjectTypeManager types_;
};

TEST_F(ObjectTypeManagerTest, BuiltinRowsReadAsTheEntityCodeNeedsThem) {
  // One row holds what a built-in descriptor must carry. An empty text means that the type has no
  // such column.
  struct Case {
    const char16_t* table;
    LONG code;
    const char16_t* attachment;
    const char16_t* id;
    const char16_t* versionStamp;
    const char16_t* subtype;
    bool hasSubtypes;
    LONG kind;
    bool ownerCheck;
    LONG fetchRange;
  } cases[] = {
      {u"REQ_COVER", 34, u"", u"RC_ITEM_ID", u"", u"", false, 0, false, 30},
      {u"CROS_REF", 0, u"", u"CR_REF_ID", u"", u"", false, 0, false, 30},
      {u"BUG", 2, u"BG_ATTACHMENT", u"BG_BUG_ID", u"BG_BUG_VER_STAMP", u"", false, 0, false, 30},
      {u"TEST", 10, u"TS_ATTACHMENT", u"TS_TEST_ID", u"TS_TEST_VER_STAMP", u"TS_TYPE", true, 1, false, 30},
      {u"RUN", 8, u"RN_ATTACHMENT", u"RN_RUN_ID", u"RN_RUN_VER_STAMP", u"RN_SUBTYPE_ID", true, 0, false, 30},
      {u"CYCLE", 11, u"CY_ATTACHMENT", u"CY_CYCLE_ID", u"CY_CYCLE_VER_STAMP", u"CY_SUBTYPE_ID", false, 0, false, 30},
      {u"TESTCYCL", 12, u"TC_ATTACHMENT", u"TC_TESTCYCL_ID", u"TC_TESTCYCLE_VER_STAMP", u"TC_SUBTYPE_ID", false, 0,
       false, 30},
      {u"BPTEST_TO_COMPONENTS", 24, u"", u"BC_ID", u"BC_VER_STAMP", u"BC_SUBTYPE_ID", false, 3, true, 30},
      {u"DASHBOARD_PAGE_ITEMS", 61, u"", u"DPI_ID", u"DPI_VER_STAMP", u"", false, 3, false, 30},
      {u"FAVORITES", 50, u"", u"FAV_ID", u"FAV_VER_STAMP", u"", false, 0, false, 1000},
      {u"BPM_ELEMENTS", 74, u"BPME_HAS_ATTACHMENTS", u"BPME_ID", u"BPME_VER_STAMP", u"BPME_SUBTYPE_ID", false, 4,
       false, 1000},
      {u"BP_ITER_PARAM", 27, u"", u"BPIP_ID", u"", u"", false, 3, true, 1000},
      {u"KESSA_MILESTONES", 77, u"MS_HAS_ATTACHMENTS", u"MS_ID", u"MS_VER_STAMP", u"", false, 3, false, 30},
      {u"RESOURCES", 53, u"", u"RSC_ID", u"RSC_VER_STAMP", u"RSC_TYPE", false, 0, false, 30},
      {u"FACETS", 101, u"", u"FCT_ID", u"FCT_VER_STAMP", u"FCT_SUBTYPE_ID", true, 3, false, 30},
      {u"ENVIRONMENTS", 107, u"", u"ENV_ID", u"", u"", false, 0, false, 30},
  };
  for (const Case& c : cases) {
    // The table names are plain ASCII, so narrowing them character by character loses nothing.
    SCOPED_TRACE(std::string(c.table, c.table + std::char_traits<char16_t>::length(c.table)));
    // This refers to the registry's own descriptor, not a copy, so the address comparison with the
    // lookup by code below is meaningful.
    const CObjectTypeInfo& info = Builtin(c.table);
    EXPECT_EQ(info.entityType_, c.code);
    EXPECT_EQ(kxtest::Text(info.tableName_), c.table);
    EXPECT_EQ(kxtest::Text(info.attachmentFieldName_), c.attachment);
    EXPECT_EQ(kxtest::Text(info.idFieldName_), c.id);
    EXPECT_EQ(kxtest::Text(info.versionStampFieldName_), c.versionStamp);
    EXPECT_EQ(kxtest::Text(info.subtypeFieldName_), c.subtype);
    EXPECT_EQ(info.hasSubtype_, c.hasSubtypes);
    EXPECT_EQ(info.factoryKind_, c.kind);
    EXPECT_EQ(info.ownerCheck_, c.ownerCheck);
    EXPECT_EQ(info.fetchRange_, c.fetchRange);
    EXPECT_EQ(info.level_, 3);
    // Every built-in type has numeric ids; only a subtype without real subtypes may change.
    EXPECT_EQ(info.idKind_, VT_I4);
    // CYCLE names a subtype column but has no real subtypes, so its subtype may change; TEST has
    // real subtypes, so it may not. The flag follows hasSubtypes, not the presence of a column.
    EXPECT_EQ(info.subtypeChangeable_, !c.hasSubtypes);
    EXPECT_EQ(types_.FindByTypeCode(c.code), &info);
    EXPECT_EQ(kxtest::Text(types_.GetTableName(c.code)), c.table);
  }
  EXPECT_EQ(Builtin(u"REQ_COVER").clsid_, kCoverageEntity);
  EXPECT_FALSE(Builtin(u"TEST").subtypeChangeable_);
  EXPECT_TRUE(Builtin(u"CYCLE").subtypeChangeable_);
}

// Probing starts below zero and runs well past the highest built-in code, so gaps and stray
// entries are covered as well as the types themselves.
TEST_F(ObjectTypeManagerTest, EveryBuiltinTypeIsFoundByCodeAndTableButNotByClass) {
  int builtins = 0;
  for (LONG code = -5; code <= kHighestCodeProbed; ++code) {
    const CObjectTypeInfo* info = types_.FindByTypeCode(code);
    if (!info) {
      // An unknown code gives an empty table name rather than an error.
      EXPECT_TRUE(types_.GetTableName(code).IsEmpty()) << code;
      continue;
    }
    ++builtins;
    SCOPED_TRACE(code);
    EXPECT_EQ(info->entityType_, code);
    // Getting the same descriptor back also shows that no two of these types share a table name,
    // since the table map would keep just the first of them.
    EXPECT_EQ(types_.FindByTableName(info->tableName_.GetString()), info);
    EXPECT_FALSE(info->idFieldName_.IsEmpty());
    EXPECT_NE(info->clsid_, GUID_NULL);
    // Built-in types are entered into the code and table maps only.
    EXPECT_EQ(types_.FindByClsid(info->clsid_), nullptr);
    // Kinds 0..5; the owner check exists for kind 3 alone; fetch range 30 or 1000.
    EXPECT_GE(info->factoryKind_, 0);
    EXPECT_LE(info->factoryKind_, 5);
    if (info->factoryKind_ != 3) {
      EXPECT_FALSE(info->ownerCheck_);
    }
    EXPECT_TRUE(info->fetchRange_ == 30 || info->fetchRange_ == 1000) << info->fetchRange_;
    EXPECT_EQ(info->subtypeChangeable_, !info->hasSubtype_);
  }
  // The exact count makes a built-in type that is added or dropped show up here. A code outside
  // the probed range would not be counted.
  EXPECT_EQ(builtins, 94);
}

TEST_F(ObjectTypeManagerTest, UnknownKeysFindNothing) {
  // Table names match exactly: another letter case, a trailing blank or one letter more finds
  // nothing.
  for (const char16_t* table : {u"BUG_LINK", u"BPM_LINK", u"bug", u"BUG ", u"", u"REQ_COVERS"}) {
    EXPECT_EQ(types_.FindByTableName(table), nullptr);
  }
  EXPECT_EQ(types_.FindByTableName(nullptr), nullptr);
  // These codes are gaps in the built-in numbering, the code right after ENVIRONMENTS with its
  // 107, and a negative one.
  for (LONG code : {13, 14, 17, 94, 108, -1}) {
    EXPECT_EQ(types_.FindByTypeCode(code), nullptr) << code;
    EXPECT_TRUE(types_.GetTableName(code).IsEmpty()) << code;
  }
  // REQ_COVER does carry this class, but the class map has no built-in entries.
  EXPECT_EQ(types_.FindByClsid(kCoverageEntity), nullptr);
  EXPECT_EQ(types_.FindByClsid(GUID_NULL), nullptr);
}

TEST_F(ObjectTypeManagerTest, ExtensionTypeUnderABuiltinTableKeepsTheBuiltinForTableLookups) {
  const CObjectTypeInfo* bug = types_.FindByTableName(u"BUG");
  ASSERT_NE(bug, nullptr);
  // The table key BUG is already taken, so the new descriptor is entered under code 300 and its
  // class but not under its table.
  const CObjectTypeInfo* added = RegisterExtension(300, u"BUG", kExtensionClass);
  ASSERT_NE(added, nullptr);
  EXPECT_NE(added, bug);
  EXPECT_EQ(types_.FindByTableName(u"BUG"), bug);
  EXPECT_EQ(types_.FindByTypeCode(300), added);
  EXPECT_EQ(types_.FindByClsid(kExtensionClass), added);
  EXPECT_EQ(kxtest::Text(types_.GetTableName(300)), u"BUG");
  EXPECT_EQ(kxtest::Text(added->idFieldName_), u"EX_ID");
  EXPECT_EQ(kxtest::Text(added->subtypeFieldName_), u"EX_SUBTYPE_ID");
  EXPECT_EQ(added->idKind_, VT_I4);
  EXPECT_FALSE(added->subtypeChangeable_);
}

// Each map decides for itself. A key that is taken in one map does not keep the descriptor out of
// the other two.
TEST_F(ObjectTypeManagerTest, EachMapKeepsItsFirstDescriptor) {
  const CObjectTypeInfo* first = RegisterExtension(300, u"EXT_ONE", kExtensionClass);
  // Same class, new code and table: found by those, the class still finds the first.
  const CObjectTypeInfo* sameClass = RegisterExtension(301, u"EXT_TWO", kExtensionClass);
  EXPECT_EQ(types_.FindByClsid(kExtensionClass), first);
  EXPECT_EQ(types_.FindByTypeCode(301), sameClass);
  EXPECT_EQ(types_.FindByTableName(u"EXT_TWO"), sameClass);
  // A built-in code: the built-in stays; the new class finds the new descriptor.
  const CObjectTypeInfo* sameCode = RegisterExtension(2, u"EXT_THREE", kOtherExtensionClass);
  EXPECT_EQ(kxtest::Text(types_.GetTableName(2)), u"BUG");
  EXPECT_EQ(types_.FindByClsid(kOtherExtensionClass), sameCode);
  EXPECT_EQ(types_.FindByTableName(u"EXT_THREE"), sameCode);
}

// A project's extensions register their types again on every connection: the same description
// reuses the first descriptor; a description that differs in any value is a type of its own.
TEST_F(ObjectTypeManagerTest, RegisteringTheSameDescriptionAgainReusesItsDescriptor) {
  // The count is taken before anything is registered, so the test does not depend on how many
  // built-in types there are.
  const size_t builtins = types_.DescriptorCount();
  const CObjectTypeInfo* first = RegisterExtension(300, u"EXT_ONE", kExtensionClass);
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(RegisterExtension(300, u"EXT_ONE", kExtensionClass), first);
  EXPECT_EQ(types_.DescriptorCount(), builtins + 1);

  // Each row differs from the first registration in a single value, so a comparison that left that
  // value out would wrongly return the first descriptor.
  struct Case {
    const char* differs;
    LONG code;
    const char16_t* table;
    // This is a reference, which stays valid because the rows bind it to the constants at
    // namespace scope.
    REFCLSID clsid;
    LONG kind;
    VARTYPE idKind;
  } cases[] = {
      {"code", 301, u"EXT_ONE", kExtensionClass, 0, VT_I4},
      {"table", 300, u"EXT_TWO", kExtensionClass, 0, VT_I4},
      {"table's letter case", 300, u"ext_one", kExtensionClass, 0, VT_I4},
      {"class", 300, u"EXT_ONE", kOtherExtensionClass, 0, VT_I4},
      {"factory kind", 300, u"EXT_ONE", kExtensionClass, 2, VT_I4},
      {"id kind", 300, u"EXT_ONE", kExtensionClass, 0, VT_BSTR},
  };
  // With N built-in descriptors, the first registration leaves N + 1 and the six rows bring the
  // count to N + 7.
  size_t expected = builtins + 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.differs);
    const CObjectTypeInfo* other = RegisterExtension(c.code, c.table, c.clsid, c.kind, c.idKind);
    EXPECT_NE(other, first);
    EXPECT_EQ(types_.DescriptorCount(), ++expected);
    // The rows that differ in factory kind or id kind share code, table and class with the first
    // type, so no map leads to them. They are reused all the same, so reuse cannot rest on the map
    // lookups.
    EXPECT_EQ(RegisterExtension(c.code, c.table, c.clsid, c.kind, c.idKind), other) << "reused in its turn";
    EXPECT_EQ(types_.DescriptorCount(), expected);
  }
  // After all the rows the keys of the first type still lead to it.
  EXPECT_EQ(types_.FindByTypeCode(300), first);
  EXPECT_EQ(types_.FindByClsid(kExtensionClass), first);

  // The texts that are not keys count too.
  const CObjectTypeInfo* stamped = types_.Register(300, u"EXT_ONE", nullptr, 30, 3, kExtensionClass, u"EX_ID",
                                                   u"OTHER_STAMP", u"EX_SUBTYPE_ID", true, 0);
  EXPECT_NE(stamped, first);
  // Only the fetch range differs, 31 instead of 30.
  const CObjectTypeInfo* ranged = types_.Register(300, u"EXT_ONE", nullptr, 31, 3, kExtensionClass, u"EX_ID",
                                                  u"EX_VER_STAMP", u"EX_SUBTYPE_ID", true, 0);
  EXPECT_NE(ranged, first);
  EXPECT_NE(ranged, stamped);
}

// An extension that repeats a built-in type gets a descriptor of its own, which its class finds.
TEST_F(ObjectTypeManagerTest, ABuiltinDescriptionIsNotReusedForAnExtension) {
  const CObjectTypeInfo* bug = types_.FindByTableName(u"BUG");
  ASSERT_NE(bug, nullptr);
  // All thirteen values are copied from the built-in descriptor, so nothing but its being built in
  // can keep it from being reused.
  const CObjectTypeInfo* repeated =
      types_.Register(bug->entityType_, bug->tableName_.GetString(), bug->attachmentFieldName_.GetString(),
                      bug->fetchRange_, bug->level_, bug->clsid_, bug->idFieldName_.GetString(),
                      bug->versionStampFieldName_.GetString(), bug->subtypeFieldName_.GetString(), bug->hasSubtype_,
                      bug->factoryKind_, bug->idKind_, bug->ownerCheck_);
  EXPECT_NE(repeated, bug);
  // The class had no entry before, because built-in types are not in the class map, so the
  // repeated type is the first one under it.
  EXPECT_EQ(types_.FindByClsid(bug->clsid_), repeated);
}

TEST_F(ObjectTypeManagerTest, RegisterSetsTheIdKindAndTheOwnerCheck) {
  // The owner check needs kind 3 and no refusal. Kind 3 without an answer gives true, kind 3 with
  // the answer false gives false, and kind 4 gives false even with the answer true.
  struct Case {
    LONG kind;
    VARTYPE idKind;
    std::optional<bool> answer;  // the extension's own owner-check answer
    bool ownerCheck;
  } cases[] = {
      {3, VT_I4, std::nullopt, true},  // kind 3 checks its owner unless the extension says not
      {3, VT_BSTR, false, false},     {3, VT_I4, true, true},
      {0, VT_BSTR, std::nullopt, false},  // other kinds never check
      {4, VT_I4, true, false},        {5, VT_I4, std::nullopt, false},
  };
  LONG code = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(code);
    // Code and table advance together, from 300 with EXT_A to 305 with EXT_F, so no row meets a
    // key taken by an earlier one. The shared null class does not matter, as the lookup below goes
    // by code.
    const CObjectTypeInfo* info = types_.Register(code, (u"EXT_" + std::u16string(1, u'A' + (code - 300))).c_str(),
                                                  u"EX_ATTACHMENT", 50, 7, GUID_NULL, u"EX_ID", nullptr, nullptr,
                                                  false, c.kind, c.idKind, c.answer);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->idKind_, c.idKind);
    EXPECT_EQ(info->ownerCheck_, c.ownerCheck);
    EXPECT_EQ(info->factoryKind_, c.kind);
    EXPECT_EQ(info->fetchRange_, 50);
    EXPECT_EQ(info->level_, 7);
    // These types are registered without real subtypes, so their subtype may change.
    EXPECT_TRUE(info->subtypeChangeable_);
    EXPECT_EQ(types_.FindByTypeCode(code), info);
    ++code;
  }
}

TEST_F(ObjectTypeManagerTest, RegisterRefusesWhatNoFactoryCanServe) {
  // The rows cover a missing and an empty table, kinds on either side of the range 0 to 5, and id
  // kinds other than VT_I4 and VT_BSTR.
  struct Case {
    const char16_t* table;
    LONG kind;
    VARTYPE idKind;
  } cases[] = {
      {nullptr, 0, VT_I4}, {u"", 0, VT_I4}, {u"EXT", 6, VT_I4}, {u"EXT", -1, VT_I4}, {u"EXT", 0, VT_R8},
      {u"EXT", 0, VT_EMPTY},
  };
  for (const Case& c : cases) {
    // The exception is caught here instead of using EXPECT_THROW because its code and message are
    // checked too.
    try {
      types_.Register(300, c.table, nullptr, 30, 3, kExtensionClass, u"EX_ID", nullptr, nullptr, false, c.kind,
                      c.idKind);
      ADD_FAILURE() << "registered kind " << c.kind << " id kind " << c.idKind;
    } catch (const CGenException& e) {
      EXPECT_EQ(e.Code(), KxOLE_INVALID_PARAM);
      EXPECT_FALSE(e.Message().IsEmpty());
    }
    // Nothing half entered.
    EXPECT_EQ(types_.FindByTypeCode(300), nullptr);
    // A leftover entry would do lasting harm: by the first-registration rule it would keep a later
    // valid type from being found under the same key.
    EXPECT_EQ(types_.FindByClsid(kExtensionClass), nullptr);
  }
}

// Extensions load while other threads read descriptors: the maps never change under a reader.
// Readers walk all three maps while they grow (each insertion may rebalance a map).
TEST_F(ObjectTypeManagerTest, LookupsRunWhileAnotherThreadRegisters) {
  // The codes start far above the built-in ones, so each registration adds a new key to all three
  // maps.
  constexpr LONG kFirst = 1000;
  constexpr LONG kCount = 2000;
  // The code becomes Data1 of the class id, so the reader and the writer derive the same class
  // from a code without sharing a table.
  auto classOf = [](LONG code) {
    CLSID clsid = kExtensionClass;
    clsid.Data1 = static_cast<DWORD>(code);
    return clsid;
  };
  auto tableOf = [](LONG code) { return u"EXT_" + std::u16string(CBstr(static_cast<int>(code)).GetString()); };
  std::atomic<bool> done{false};
  // This holds the code after the last one registered, so at its starting value there is nothing
  // yet to look up.
  std::atomic<LONG> registered{kFirst};
  // Readers just count what goes wrong, and the main thread checks the total once after joining
  // them.
  std::atomic<int> mismatches{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!done.load()) {
        const CObjectTypeInfo* bug = types_.FindByTableName(u"BUG");
        if (!bug || bug->entityType_ != 2) ++mismatches;
        const LONG last = registered.load();
        // This looks at up to eight of the newest types. With last at 1010 the loop runs from 1010
        // down to 1003 and looks up codes 1009 to 1002. It does not run while last is still 1000.
        for (LONG code = last; code > kFirst && code > last - 8; --code) {
          const CObjectTypeInfo* byCode = types_.FindByTypeCode(code - 1);
          const CObjectTypeInfo* byTable = types_.FindByTableName(tableOf(code - 1).c_str());
          const CObjectTypeInfo* byClass = types_.FindByClsid(classOf(code - 1));
          // All three maps must lead to one and the same descriptor. The null test comes first, so
          // the code is not read through a null pointer.
          if (!byCode || byCode != byTable || byCode != byClass || byCode->entityType_ != code - 1) ++mismatches;
        }
      }
    });
  }
  std::thread writer([&] {
    for (LONG code = kFirst; code < kFirst + kCount; ++code) {
      types_.Register(code, tableOf(code).c_str(), nullptr, 30, 3, classOf(code), u"EX_ID", nullptr, nullptr, false,
                      0);
      // The code is announced after Register has returned. If it were announced earlier, a reader
      // could look up a type that is not yet in all the maps and count a false mismatch.
      registered.store(code + 1);
    }
  });
  // The writer is joined before done is set, so the readers keep looking up until the last
  // registration. They must be joined too before the locals they capture by reference go away.
  writer.join();
  done = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(mismatches.load(), 0);
  // With the threads gone, each of the 2000 classes must still be found, which shows that no
  // insertion was lost.
  for (LONG code = kFirst; code < kFirst + kCount; ++code) {
    const CObjectTypeInfo* info = types_.FindByClsid(classOf(code));
    ASSERT_NE(info, nullptr) << code;
    EXPECT_EQ(info->entityType_, code);
  }
}

TEST(ObjectTypeRegistryTest, ModuleRegistryExistsBetweenCreateAndDestroy) {
  // This needs a process in which no registry exists at this point, so a test that runs earlier
  // must not leave one behind.
  EXPECT_THROW(Global::GetObjectTypeManager(), CGenException);
  Global::CreateObjectTypeManager();
  CObjectTypeManager* registry = &Global::GetObjectTypeManager();
  Global::CreateObjectTypeManager();  // a second call keeps the registry and its extension types
  EXPECT_EQ(&Global::GetObjectTypeManager(), registry);
  // Code 34 is REQ_COVER, so the module's registry holds the built-in rows too.
  EXPECT_EQ(Global::GetObjectTypeManager().FindByTypeCode(34)->clsid_, kCoverageEntity);
  // One call destroys the registry although it was created twice: the create calls are not
  // counted.
  Global::DestroyObjectTypeManager();
  try {
    Global::GetObjectTypeManager();
    ADD_FAILURE() << "no registry expected";
  } catch (const CGenException& e) {
    EXPECT_EQ(e.Code(), KxOLE_INTERNAL);
    EXPECT_EQ(std::u16string(e.Message().GetString()), u"The object-type registry is not available.");
  }
  Global::DestroyObjectTypeManager();  // nothing to destroy: no harm
}

// The registry takes the built-in fetch ranges, whatever the configuration file says.
TEST(ObjectTypeRegistryTest, ModuleAttachMakesTheRegistryWithBuiltinFetchRanges) {
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Client", nullptr));
  // The stream is a temporary that closes at the end of this statement, so the file is complete on
  // disk before the module attaches and reads it.
  std::ofstream(KxHostPath(u"C:\\Client\\Tarn-Vurizure-Client.ini"), std::ios::binary)
      << "[Tarn-Vurizure-Configuration]\r\nFetchRange=50\r\nFetchAllRange=70\r\n";
  Global::ModuleAttach(u"C:\\Client\\libmarvalis.so");
  // The values 50 and 70 differ from the built-in 30 and 1000, so the checks below can tell which
  // source the registry used.
  EXPECT_EQ(Global::GetModuleValues().fetchRange, 50);  // the file was read
  EXPECT_EQ(Global::GetModuleValues().fetchAllRange, 70);
  const CObjectTypeManager& types = Global::GetObjectTypeManager();
  EXPECT_EQ(types.FindByTableName(u"BUG")->fetchRange_, 30);
  EXPECT_EQ(types.FindByTableName(u"FAVORITES")->fetchRange_, 1000);
  EXPECT_EQ(types.FindByTableName(u"BPM_ELEMENTS")->fetchRange_, 1000);
  // Detaching destroys the registry that attaching made, so the lookup below throws again.
  Global::ModuleDetach();
  EXPECT_THROW(Global::GetObjectTypeManager(), CGenException);
}

}  // namespace
