// A script's view of the import and export classes: the built library registered for the current
// user, both classes created by their ProgIDs through activation and called by member names only.
// This program does not link the object model.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kx/com/activation.h"
#include "kx/com/module.h"
#include "kx/comerror.h"
#include "kx/comutil.h"
#include "kx/dispatch/dispatch_call.h"
#include "kx/files.h"
#include "kx/registry.h"
#include "metadata_import_export.h"
#include "support/client_library.h"
#include "support/com_text.h"

namespace {

using kx::test::ClientLibrary;

// A null name reads the key's default value. The two marker strings keep a missing key apart from
// a key without that value, which the Programmable check below relies on.
std::u16string ReadDefault(HKEY root, const std::u16string& path, const char16_t* name = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return u"<no key>";
  WCHAR value[260] = {};
  // The size is in bytes, not characters, as RegQueryValueExW expects. A value that does not fit
  // makes the query fail and reads as "<no value>".
  DWORD size = sizeof value;
  DWORD type = 0;
  const LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? std::u16string(value) : u"<no value>";
}

// The steps depend on each other: the library is installed and loaded, then registers itself, and
// only then can activation find the classes. At the end the objects are released before the
// library is unloaded, because the code behind them lives in it.
TEST(ImportExportActivation, ScriptCreatesBothClassesByProgIdAndMovesATable) {
  ClientLibrary library;
  // A fatal failure inside a helper only leaves that helper; the macro carries it over so that the
  // test stops here too.
  ASSERT_NO_FATAL_FAILURE(library.Install());
  ASSERT_NO_FATAL_FAILURE(library.Load());
  auto registerUser = library.Export<LPFNREGISTERSERVER>("HKCUDllRegisterServer");
  auto unregisterUser = library.Export<LPFNREGISTERSERVER>("HKCUDllUnregisterServer");
  ASSERT_TRUE(registerUser && unregisterUser);
  ASSERT_EQ(registerUser(), S_OK);

  const struct {
    const char16_t* key;
    const char16_t* description;
    const char16_t* progId;
    const char16_t* versionIndependent;
    const CLSID* clsid;
  } classes[] = {
      {u"Software\\Classes\\CLSID\\{DCB4C421-E9F4-4A89-9190-B49411B17167}", u"Export Class", u"Brisquet.Export.1",
       u"Brisquet.Export", &CLSID_Export},
      {u"Software\\Classes\\CLSID\\{CD3E5686-4B11-462F-9619-D2FA447DCE96}", u"Import Class", u"Brisquet.Import.1",
       u"Brisquet.Import", &CLSID_Import},
  };
  for (const auto& c : classes) {
    // The characters are narrowed one by one, which is right only as long as these ProgIDs are
    // plain ASCII.
    SCOPED_TRACE(std::string(c.versionIndependent, c.versionIndependent + std::char_traits<char16_t>::length(c.versionIndependent)));
    const std::u16string key(c.key);
    EXPECT_EQ(ReadDefault(HKEY_CURRENT_USER, key), c.description);
    EXPECT_EQ(ReadDefault(HKEY_CURRENT_USER, key + u"\\ProgID"), c.progId);
    EXPECT_EQ(ReadDefault(HKEY_CURRENT_USER, key + u"\\VersionIndependentProgID"), c.versionIndependent);
    EXPECT_EQ(ReadDefault(HKEY_CURRENT_USER, key + u"\\InprocServer32", u"ThreadingModel"), u"Apartment");
    // Only the key's existence matters. A key without a default value reads as "<no value>" and
    // passes.
    EXPECT_NE(ReadDefault(HKEY_CURRENT_USER, key + u"\\Programmable"), u"<no key>");
    // The versioned and the version-independent ProgID must both lead to the same class.
    for (const char16_t* progId : {c.progId, c.versionIndependent}) {
      CLSID clsid{};
      ASSERT_EQ(CLSIDFromProgID(progId, &clsid), S_OK);
      EXPECT_EQ(clsid, *c.clsid);
    }
  }

  CLSID exportClass{};
  CLSID importClass{};
  ASSERT_EQ(CLSIDFromProgID(u"Brisquet.Export", &exportClass), S_OK);
  ASSERT_EQ(CLSIDFromProgID(u"Brisquet.Import", &importClass), S_OK);
  // Only IDispatch is requested, so every later call has to find its member by name, as a script
  // would.
  IDispatch* exporter = nullptr;
  IDispatch* importer = nullptr;
  ASSERT_EQ(CoCreateInstance(exportClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&exporter)),
            S_OK);
  ASSERT_EQ(CoCreateInstance(importClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&importer)),
            S_OK);

  const std::u16string path = u"C:\\activation\\table.csv";
  // The folder must exist before the export, since ExportData does not create it; the failing call
  // further down shows what happens otherwise.
  std::filesystem::create_directories(KxHostPath(u"C:\\activation"));
  const std::u16string document =
      u"<KxXItem><Headers><ColumnNames><Col0><![CDATA[Name]]></Col0></ColumnNames></Headers>"
      u"<DataRows><Row0><Values><Value0><![CDATA[Ann]]></Value0></Values></Row0></DataRows></KxXItem>";
  // The arguments stand in the order of ExportData's own parameters, the document first and then
  // the path.
  KxDispatchCall(exporter, u"ExportData", DISPATCH_METHOD,
                 {_variant_t(document.c_str()), _variant_t(path.c_str())});
  // Binary mode keeps the carriage returns, so the comparison covers the exact line ends.
  std::ifstream in(KxHostPath(path.c_str()), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "Version 1.0\r\n\"Name\"\r\n\"Ann\"\r\n");

  // A missing resource reaches the script as a late-bound failure with its text.
  try {
    KxDispatchCall(exporter, u"ExportData", DISPATCH_METHOD,
                   {_variant_t(document.c_str()), _variant_t(u"C:\\no such folder\\x.csv")});
    // KxDispatchCall reports a failed call by throwing _com_error, so reaching this line means
    // that the call wrongly succeeded.
    ADD_FAILURE() << "no failure";
  } catch (const _com_error& error) {
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(error.Description())),
              u"Cannot open file C:\\no such folder\\x.csv");
  }

  // Both references must go before Unload, or Release would run in code that is no longer loaded.
  exporter->Release();
  importer->Release();
  EXPECT_EQ(unregisterUser(), S_OK);
  // Unregistering has to undo the ProgIDs as well, so neither name may resolve any more.
  CLSID none{};
  EXPECT_NE(CLSIDFromProgID(u"Brisquet.Export", &none), S_OK);
  EXPECT_NE(CLSIDFromProgID(u"Brisquet.Import", &none), S_OK);
  library.Unload();
}

}  // namespace
