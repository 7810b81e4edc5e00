// The built library over the real object model and transport: both registered in the test's
// platform root, the sample server running in this process. The library creates the connection
// object for the server, reads its version number, checks the server and releases the object.
#include <gtest/gtest.h>

#include <string>

#include "kx/codepage.h"
#include "kx/com/module.h"
#include "kx/comutil.h"
#include "kx/dispatch/dispatch_call.h"
#include "kx/module.h"
#include "kx/variant.h"
#include "kxapi.h"
#include "sample_server.h"
#include "support/build_file.h"
#include "support/client_library.h"

namespace {

using kx::test::ClientLibrary;

// The exports of the library this test drives, found by name as a host finds them.
struct FlatApi {
  decltype(&KxServerInitInstance) initInstance = nullptr;
  decltype(&GetKxVersion) version = nullptr;
  decltype(&KxCheckServer) checkServer = nullptr;
  decltype(&KxServerRelease) release = nullptr;
  decltype(&GetKxConnection) getConnection = nullptr;
  decltype(&KxAPI_GetLastErrorString) lastError = nullptr;
};

bool Connected(IDispatch* connection) {
  const _variant_t connected = KxDispatchCall(connection, u"Connected", DISPATCH_PROPERTYGET);
  return connected.vt == VT_BOOL && connected.boolVal != VARIANT_FALSE;
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The transport, registered for the user from the build folder; it stays loaded, as
    // activation keeps every module it loads.
    HMODULE transport = LoadLibraryW(KxFromUtf8(FERRANT_LIBRARY_PATH).c_str());
    ASSERT_NE(transport, nullptr) << FERRANT_LIBRARY_PATH;
    auto registerTransport = KxGetProcAddress<LPFNREGISTERSERVER>(transport, "HKCUDllRegisterServer");
    ASSERT_NE(registerTransport, nullptr);
    ASSERT_EQ(registerTransport(), S_OK);
    // The object model, installed in the client folder and registered from there.
    ASSERT_NO_FATAL_FAILURE(objectModel_.Install());
    ASSERT_NO_FATAL_FAILURE(objectModel_.Load());
    auto registerObjectModel = objectModel_.Export<LPFNREGISTERSERVER>("DllRegisterServer");
    ASSERT_NE(registerObjectModel, nullptr);
    ASSERT_EQ(registerObjectModel(), S_OK);
    // The flat API stays loaded for the rest of the program, as in a host.
    HMODULE library = LoadLibraryW(KxFromUtf8(BRISQUET_LIBRARY_PATH).c_str());
    ASSERT_NE(library, nullptr) << BRISQUET_LIBRARY_PATH;
    api_.initInstance = KxGetProcAddress<decltype(api_.initInstance)>(library, "KxServerInitInstance");
    api_.version = KxGetProcAddress<decltype(api_.version)>(library, "GetKxVersion");
    api_.checkServer = KxGetProcAddress<decltype(api_.checkServer)>(library, "KxCheckServer");
    api_.release = KxGetProcAddress<decltype(api_.release)>(library, "KxServerRelease");
    api_.getConnection = KxGetProcAddress<decltype(api_.getConnection)>(library, "GetKxConnection");
    api_.lastError = KxGetProcAddress<decltype(api_.lastError)>(library, "KxAPI_GetLastErrorString");
    ASSERT_TRUE(api_.initInstance && api_.version && api_.checkServer && api_.release && api_.getConnection &&
                api_.lastError);
  }

  std::string LastError() const {
    char buffer[1024] = {};
    api_.lastError(buffer);
    return buffer;
  }

  ClientLibrary objectModel_;
  kxsample::SampleServer server_{{.password = "end-to-end"}};
  FlatApi api_;
};

TEST_F(EndToEndTest, CreatesChecksAndReleasesTheConnectionObject) {
  ASSERT_EQ(api_.initInstance("", server_.BaseUrl().c_str()), 0) << LastError();
  EXPECT_EQ(LastError(), "");
  EXPECT_EQ(api_.version(), 1250);
  EXPECT_EQ(api_.checkServer(), 0) << LastError();

  // The object the library made, initialised for the sample server.
  _variant_t connection;
  api_.getConnection(&connection);
  ASSERT_EQ(connection.vt, VT_DISPATCH);
  ASSERT_NE(connection.pdispVal, nullptr);
  EXPECT_TRUE(Connected(connection.pdispVal));
  const _variant_t url = KxDispatchCall(connection.pdispVal, u"ServerURL", DISPATCH_PROPERTYGET);
  ASSERT_EQ(url.vt, VT_BSTR);
  EXPECT_EQ(KxToUtf8(url.bstrVal).rfind(server_.BaseUrl(), 0), 0u) << KxToUtf8(url.bstrVal);

  api_.release();
  // The server session is over and the library holds no object any more.
  EXPECT_FALSE(Connected(connection.pdispVal));
  _variant_t after;
  api_.getConnection(&after);
  EXPECT_EQ(after.vt, VT_EMPTY);
  EXPECT_EQ(api_.checkServer(), 1);
}

}  // namespace
