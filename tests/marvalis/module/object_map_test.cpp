// The object model's object map: its rows in the order registration and class lookup walk them,
// each with the registration entries clients find.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KxAPIOLELib_fwd.h"
#include "kx/com/module.h"
#include "module/object_map.h"
#include "support/registry_text.h"

namespace {

using kxtest::GuidText;

// One expected row of the map. The order test compares all its texts with what the entry's
// pfnGetRegistration returns, while the factory test uses only clsid, so a served but unregistered
// class still needs a row here.
struct Row {
  const CLSID* clsid;
  // Null for a row that is served but not registered; then the other texts are null too.
  const char16_t* description;
  // In each registered row this is the version-independent id with ".1" appended.
  const char16_t* progId;
  const char16_t* versionIndependentProgId;
  const char16_t* threadingModel;  // null: none written
  // Compared only when there is a description: the order test moves on to the next row before it
  // looks at this for an unregistered class.
  bool programmable;
};

// The position of a row is part of what is expected, since entry i of the map is compared with row
// i here. A class put into the map needs its row at the same place.
const Row kRows[] = {
    {&CLSID_KxConnection, u"Brindle Zel Client", u"ZeZidOde80.KxConnection.1", u"ZeZidOde80.KxConnection",
     u"Apartment", true},
    {&CLSID_ComFrec, u"ComFrec Class", u"Brisquet80.ComFrec.1", u"Brisquet80.ComFrec", nullptr, true},
    {&CLSID_KxErrorInfo, nullptr, nullptr, nullptr, nullptr, false},
    {&CLSID_DaradovadHash, u"DaradovadHash Class", u"Brisquet80.DaradovadHash.1", u"Brisquet80.DaradovadHash",
     nullptr, false},
    {&CLSID_CacheMgr, u"CacheMgr Class", u"ZeZidOde80.CacheMgr.1", u"ZeZidOde80.CacheMgr", u"Free", true},
    {&CLSID_Export, u"Export Class", u"Brisquet.Export.1", u"Brisquet.Export", u"Apartment", true},
    {&CLSID_Import, u"Import Class", u"Brisquet.Import.1", u"Brisquet.Import", u"Apartment", true},
    {&CLSID_KxUtils, u"KxUtils Class", u"Brisquet.KxUtils.1", u"Brisquet.KxUtils", u"Apartment", true},
    {&CLSID_WarningInfo, u"WarningInfo Class", u"ZeZidOde80.WarningInfo.1", u"ZeZidOde80.WarningInfo", u"Apartment",
     true},
    {&CLSID_AuditRecordData, u"AuditRecordData Class", u"ZeZidOde80.AuditRecordData.1", u"ZeZidOde80.AuditRecordData",
     u"Apartment", true},
    {&CLSID_ConnectionSettings, u"ConnectionSettings Class", u"Brisquet80.ConnectionSettings.1",
     u"Brisquet80.ConnectionSettings", nullptr, false},
    {&CLSID_List, u"List Class", u"ZeZidOde80.List.1", u"ZeZidOde80.List", u"Apartment", true},
};

// Lets two texts be compared by content where either may be null. Comparing the raw pointers would
// compare addresses.
std::u16string Text(const char16_t* text) { return text ? std::u16string(text) : u"(none)"; }

// The map carries no length. It ends at the first entry whose pclsid is null, so the map passed in
// must be non-null and have such an entry.
size_t RowCount(const _ATL_OBJMAP_ENTRY* map) {
  size_t count = 0;
  while (map[count].pclsid) ++count;
  return count;
}

TEST(ObjectMap, RowsStandInTheirPublishedOrderWithTheirRegistrationEntries) {
  const _ATL_OBJMAP_ENTRY* map = Global::ObjectMap();
  ASSERT_NE(map, nullptr);
  // This must stop the test, because the loop below indexes the map by the length of kRows and
  // would run past the end of a shorter map.
  ASSERT_EQ(RowCount(map), std::size(kRows));
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const Row& row = kRows[i];
    SCOPED_TRACE(testing::Message() << "row " << i);
    EXPECT_EQ(GuidText(*map[i].pclsid), GuidText(*row.clsid));
    EXPECT_NE(map[i].pfnGetClassObject, nullptr);
    EXPECT_NE(map[i].pfnCreateInstance, nullptr);
    // Stops the test here because the next statement calls through this pointer.
    ASSERT_NE(map[i].pfnGetRegistration, nullptr);
    const KxClassRegistration* registration = map[i].pfnGetRegistration();
    // A row without a description, such as the one for CLSID_KxErrorInfo, must answer null for its
    // registration, and there is nothing further to compare.
    if (!row.description) {
      EXPECT_EQ(registration, nullptr);
      continue;
    }
    ASSERT_NE(registration, nullptr);
    EXPECT_EQ(Text(registration->description), Text(row.description));
    EXPECT_EQ(Text(registration->progId), Text(row.progId));
    EXPECT_EQ(Text(registration->versionIndependentProgId), Text(row.versionIndependentProgId));
    // A missing threading model is a value of its own: for CLSID_ComFrec both sides become
    // "(none)", and an entry that named a model would fail.
    EXPECT_EQ(Text(registration->threadingModel), Text(row.threadingModel));
    EXPECT_EQ(registration->programmable, row.programmable);
  }
}

// Class lookup takes the row of the class id asked for, whatever its place.
TEST(ObjectMap, EveryRowHandsOutItsClassFactory) {
  CAtlModule module(Global::ObjectMap(), &LIBID_KxAPIOLELib);
  for (size_t i = 0; i < std::size(kRows); ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(module.GetClassObject(*kRows[i].clsid, KxIidOf<IClassFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
    ASSERT_NE(factory, nullptr);
    // The lookup handed over a reference, which the test gives back before it goes on to the next
    // row.
    factory->Release();
  }
  // The interface id of IDispatch stands in for a class id that no row has, so the lookup must
  // fail and leave the pointer null.
  IClassFactory* none = nullptr;
  EXPECT_EQ(module.GetClassObject(KxIidOf<IDispatch>(), KxIidOf<IClassFactory>(), reinterpret_cast<void**>(&none)),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(none, nullptr);
  // Comes after each factory taken above has been released.
  module.Term();
}

}  // namespace
