// Feeds arbitrary bytes, taken as UTF-8, to the readers of a login answer as the server link runs
// them: the version verdict (CheckServerVersion), then the answer that becomes the context's login
// info (ReadLoginReply: the site parameters, the server time, the session id and key, the system
// mark and the last-login record), then the project's data constants read from the same text. The
// login info then answers its parameter names and values. Nothing may crash, hang or leak.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "KxAPIOLELib_fwd.h"
#include "framework_seams.h"
#include "connection/login_info.h"
#include "connection/server_link.h"
#include "connection/server_link_login.h"
#include "framework/list.h"
#include "kx/codepage.h"
#include "kx/com/comptr.h"
#include "kx/comutil.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/records/cfrec.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// A link with an empty context and no transport: KxapiInitEx makes the context first and then
// raises E_POINTER for the missing transport. Made once, kept for the whole run, with the
// framework's plain lists installed as the module installs them.
const CRemApiLinkXPtr& ContextLink() {
  static CRemApiLinkXPtr* link = [] {
    Global::SetPlainListMaker(&Global::MakeFrameworkPlainList);
    auto* made = new CRemApiLinkXPtr();
    BSTR reply = nullptr;
    try {
      made->KxapiInitEx(nullptr, &reply, nullptr);
    } catch (...) {
    }
    SysFreeString(reply);
    Require(made->Context() != nullptr);
    return made;
  }();
  return *link;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string utf16 = KxFromUtf8(std::string(reinterpret_cast<const char*>(data), size));
  const CBstr reply(utf16.c_str(), static_cast<int>(utf16.size()));
  const CRemApiLinkXPtr& link = ContextLink();

  static_cast<void>(Global::CheckServerVersion(reply, u"http://srv:8080/kx", 1, 2, 3, 4));
  Global::ReadLoginReply(link, reply, u"http://srv:8080/kx", u"secret", size % 2 == 1);
  CLoginInfo* info = link.LoginInfo();
  Require(info != nullptr);
  Require(info->LoginKind() >= 0 && info->LoginKind() <= 2);

  CFRec constants(reply);
  if (constants.ReadRecord() == 1) Global::ApplyDataConstants(constants, link);

  CComPtr<IList> names;
  Require(SUCCEEDED(info->GetParameterNames(&names)) && names);
  LONG count = 0;
  Require(SUCCEEDED(names->get_Count(&count)));
  for (LONG index = 1; index <= count; ++index) {
    _variant_t name;
    Require(SUCCEEDED(names->get_Item(index, &name)) && name.vt == VT_BSTR);
    CBstr value;
    Require(info->TryGetParameterValue(CBstr(name), value));
  }
  info->IsInternalAuthentication();
  info->IsLegacyTestToolClient();
  return 0;
}
