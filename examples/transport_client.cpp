// The main job end to end: a client creates the transport's project API by class id, authorises
// it with the nonce handshake, initialises it for a server, logs in, asks the server a few
// questions, logs out and releases it.
//
//   transport_client <server address> <user>
//
// The password is read from the environment variable KX_DEMO_PASSWORD. The transport must be
// registered (tools/regsvr /user <path of libferrant.so>) in the platform root the client uses.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ferrant_api.h"
#include "kx/bstr.h"
#include "kx/codepage.h"
#include "kx/com/activation.h"
#include "kx/com/comptr.h"
#include "example_support.h"
#include "runtime/records/cfrec.h"
#include "runtime/utils/password_obfuscation.h"

namespace {

using example::Failed;
using example::OwnedBstr;
using example::Utf8;

int Run(const std::u16string& server, const std::u16string& user, const std::u16string& password) {
  CComPtr<IKxServerApi4> api;
  if (Failed("CoCreateInstance", CoCreateInstance(CLSID_JWebRemApiLink, nullptr, CLSCTX_INPROC_SERVER,
                                                   KxIidOf<IKxServerApi4>(), reinterpret_cast<void**>(&api))))
    return 1;

  // The transport serves only a caller that hands it back the nonce it gave out.
  CComPtr<IQuillonAuthorization> authorization;
  if (Failed("QueryInterface", api->QueryInterface(KxIidOf<IQuillonAuthorization>(),
                                                   reinterpret_cast<void**>(&authorization))))
    return 1;
  OwnedBstr nonce;
  if (Failed("GetNonce", authorization->GetNonce(nonce.Out()))) return 1;
  if (Failed("Validate", authorization->Validate(nonce.value))) return 1;

  CFRec init;
  init.AddItem(u"Server", server.c_str());
  OwnedBstr initText(init.GetRecordString().GetString());
  if (Failed("KxapiInit", api->KxapiInit(initText.value))) return 1;

  CBstr scrambled;
  if (Failed("ObfuscatePassword", Global::ObfuscatePassword(scrambled, password.c_str(),
                                                            static_cast<int>(password.size()))))
    return 1;
  CFRec login;
  login.AddItem(u"USER_NAME", user.c_str());
  login.AddItem(u"PASSWORD", scrambled.GetString());
  OwnedBstr loginText(login.GetRecordString().GetString()), loginAnswer;
  if (Failed("Login", api->Login(loginText.value, loginAnswer.Out()))) return 1;
  CFRec session(loginAnswer.value);
  if (session.ReadRecord() == 1) std::printf("  logged in as %s\n", Utf8(session.GetValue(u"USER_NAME")).c_str());

  int status = 0;
  OwnedBstr time;
  if (Failed("GetServerTime", api->GetServerTime(time.Out())))
    status = 1;
  else
    std::printf("  server time: %s\n", Utf8(time.value).c_str());
  OwnedBstr domains;
  if (Failed("GetVisibleDomains", api->GetVisibleDomains(domains.Out())))
    status = 1;
  else
    std::printf("  domains: %s\n", Utf8(domains.value).c_str());
  OwnedBstr domain(u"DEFAULT"), projects;
  if (Failed("GetVisibleProjects", api->GetVisibleProjects(domain.value, projects.Out())))
    status = 1;
  else
    std::printf("  projects of DEFAULT: %s\n", Utf8(projects.value).c_str());

  if (Failed("Logout", api->Logout())) status = 1;
  if (Failed("KxapiRelease", api->KxapiRelease())) status = 1;
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: transport_client <server address> <user>\n");
    return 2;
  }
  const char* password = std::getenv("KX_DEMO_PASSWORD");
  if (!password) {
    std::fprintf(stderr, "transport_client: set KX_DEMO_PASSWORD to the user's password\n");
    return 2;
  }
  CoInitialize(nullptr);
  const int status = Run(KxFromUtf8(argv[1]), KxFromUtf8(argv[2]), KxFromUtf8(password));
  CoUninitialize();
  return status;
}
