// The creatable list as a client meets it: the built library registered for the machine, the
// class created by its class id through activation, its registry entries, aggregation refused,
// late binding, and the module held while a list lives. Links nothing of the object model.
#include <gtest/gtest.h>

#include <string>

#include "KxAPIOLELib_fwd.h"
#include "framework_seams.h"
#include "kx/com/activation.h"
#include "kx/com/module.h"
#include "kx/comerror.h"
#include "kx/comutil.h"
#include "kx/dispatch/dispatch_call.h"
#include "kx/files.h"
#include "kx/module.h"
#include "support/client_library.h"
#include "support/registry_text.h"

namespace {

using kx::test::ClientLibraryTest;
using kxtest::RegistryKeyExists;
using kxtest::RegistryText;

// Exercises the List class from outside, through the library's registration entry points,
// CoCreateInstance and the registry. SetUp registers the library for each test, and the tests undo
// that themselves: they release their objects, unregister and then unload. That order matters,
// because code of an unloaded library can no longer be called, not even to release an object.
const HRESULT kInvalidIndex = KX_HR(0x80070585u);
const std::u16string kClasses = u"Software\\Classes\\";
const std::u16string kListKey = kClasses + u"CLSID\\{9007A7F1-AC71-4563-A943-CFF4051E7E3D}";

class ListActivationTest : public ClientLibraryTest {
 protected:
  void SetUp() override {
    // A fatal failure inside the base SetUp returns from that function alone; the macro stops here
    // too, before registerServer_ is called without a loaded library.
    ASSERT_NO_FATAL_FAILURE(ClientLibraryTest::SetUp());
    ASSERT_EQ(registerServer_(), S_OK);
  }
};

TEST_F(ListActivationTest, RegistrationWritesTheListsEntriesAndRemovesThem) {
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kListKey), u"List Class");
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kListKey + u"\\ProgID"), u"ZeZidOde80.List.1");
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kListKey + u"\\VersionIndependentProgID"), u"ZeZidOde80.List");
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kListKey + u"\\InprocServer32", u"ThreadingModel"), u"Apartment");
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kListKey + u"\\TypeLib"), u"{F645BD06-E1B4-4E6A-82FB-E97D027FD456}");
  EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kListKey + u"\\Programmable"));
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kClasses + u"ZeZidOde80.List\\CurVer"), u"ZeZidOde80.List.1");
  EXPECT_EQ(RegistryText(HKEY_LOCAL_MACHINE, kClasses + u"ZeZidOde80.List.1\\CLSID"),
            u"{9007A7F1-AC71-4563-A943-CFF4051E7E3D}");
  // The classes registered before stay registered beside it.
  EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kClasses + u"Brisquet.KxUtils"));

  ASSERT_EQ(unregisterServer_(), S_OK);
  // The version-independent name, the versioned name and the class key are separate keys, so each
  // is checked for removal.
  for (const std::u16string& key : {kListKey, kClasses + u"ZeZidOde80.List", kClasses + u"ZeZidOde80.List.1"})
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, key)) << std::string(key.begin(), key.end());
  library_.Unload();
}

TEST_F(ListActivationTest, CreatedListKeepsItsBoundsAndHoldsTheModule) {
  EXPECT_EQ(canUnload_(), S_OK);
  IList* list = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_List, nullptr, CLSCTX_INPROC_SERVER, KxIidOf<IList>(), reinterpret_cast<void**>(&list)),
            S_OK);
  ASSERT_NE(list, nullptr);
  // S_FALSE means the module must stay loaded while the list is alive.
  EXPECT_EQ(canUnload_(), S_FALSE);

  EXPECT_EQ(list->Add(_variant_t(u"a")), S_OK);
  EXPECT_EQ(list->Add(_variant_t(u"b")), S_OK);
  // With two items, 3 lies just past the end, and 0 and -1 lie below the first index, which is 1.
  // Reading and removing refuse the same indexes with different codes.
  for (LONG bad : {LONG{0}, LONG{-1}, LONG{3}}) {
    _variant_t item;
    EXPECT_EQ(list->get_Item(bad, item.GetAddress()), kInvalidIndex) << bad;
    EXPECT_EQ(list->Remove(bad), E_INVALIDARG) << bad;
  }
  LONG count = 0;
  EXPECT_EQ(list->get_Count(&count), S_OK);
  // The count is still 2, so the refused Remove calls took nothing out.
  EXPECT_EQ(count, 2);

  // Late bound: the name in any letter case, and a bad index as an exception carrying its code.
  const _variant_t byName = KxDispatchCall(list, u"COUNT", DISPATCH_PROPERTYGET);
  EXPECT_EQ(byName.lVal, 2);
  try {
    // The failed call arrives as a thrown _com_error, so reaching the next line means the bad
    // index was accepted.
    KxDispatchCall(list, u"Item", DISPATCH_PROPERTYGET, {_variant_t(LONG{0})});
    ADD_FAILURE() << "Item(0) was answered";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), kInvalidIndex);
  }

  // This is the last reference; with it gone the module answers S_OK again.
  list->Release();
  EXPECT_EQ(canUnload_(), S_OK);
  EXPECT_EQ(unregisterServer_(), S_OK);
  library_.Unload();
}

TEST_F(ListActivationTest, AggregationIsRefused) {
  IUnknown* outer = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_List, nullptr, CLSCTX_INPROC_SERVER, KxIidOf<IList>(), reinterpret_cast<void**>(&outer)),
            S_OK);
  // Starts non-null so that the check below proves the refused call cleared it. The outer object
  // is an ordinary list, used merely to have a non-null outer unknown.
  void* inner = &outer;
  EXPECT_EQ(CoCreateInstance(CLSID_List, outer, CLSCTX_INPROC_SERVER, KxIidOf<IUnknown>(), &inner),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(inner, nullptr);
  outer->Release();
  EXPECT_EQ(canUnload_(), S_OK);
  EXPECT_EQ(unregisterServer_(), S_OK);
  library_.Unload();
}

}  // namespace
