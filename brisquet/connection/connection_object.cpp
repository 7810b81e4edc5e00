/*
 * Fills the shared connection slot by trying the connection classes in table order until one can
 * be made, gathering the error text of each failure on the way. The slot in the flat state is the
 * memory between calls: once it is filled, a later call returns at once. The helpers after it
 * prepare a server name, depending on the system's ANSI code page, and the password argument.
 */
#include "connection/connection_object.h"

#include "connection/connection_activation.h"
#include "frame/exception_message.h"
#include "frame/module_state.h"
#include "frame/version_number.h"
#include "kx/codepage.h"
#include "kx/cpinfo.h"
#include "settings/settings.h"
#include "translate/translate.h"

namespace {

constexpr const char16_t* kLineBreak = u"\r\n";

std::u16string IniValue(std::u16string_view section, std::u16string_view name) {
  std::u16string value;
  if (!ReadIniSetting(section, name, value)) value.clear();
  return value;
}

std::u16string NoConnectionMessage() {
  return TranslateStr(u"Your connection to the Zenthra server failed.") + kLineBreak +
         TranslateStr(u"You must install the latest Lanthorn Add-in.") + kLineBreak +
         TranslateStr(
             u"To install, on the main Zenthra Login window, click the Add-in Page link. Then click the Lanthorn "
             u"link. On the Lanthorn Add-in page, click the Download Add-in link to download the add-in.");
}

}  // namespace

int32_t CreateConnectionObject(std::u16string_view server, std::u16string& message) {
  message.clear();
  FlatApiState& state = FlatApi();
  // A filled slot answers 0 with an empty message whatever `server` is, so the slot must be
  // emptied before connecting elsewhere.
  if (state.connection.vt != VT_EMPTY) return 0;
  const std::u16string host = IniValue(u"?brisquetdllcnfg?", u"Zelhost");
  const bool localServerOnly = IniValue(u"?zel_surrogateprocess?", u"Enable") == u"1";
  for (int attempt = 1; attempt <= kConnectionClassCount; ++attempt) {
    const ConnectionClass& connectionClass = ConnectionClassOf(attempt);
    try {
      CComPtr<IDispatch> connection = CreateConnectionOfClass(attempt, server, host, localServerOnly);
      state.connection = _variant_t(static_cast<IDispatch*>(connection));
      // A table version of 0 means the class does not fix the number, so it is computed from the
      // live object.
      state.version = connectionClass.version ? connectionClass.version : ComputeVersionNumber(connection);
      return 0;
    } catch (...) {
      // ComputeVersionNumber can raise after the slot was filled; without this clearing the next
      // call would take the failed connection as ready.
      VariantClear(&state.connection);
      if (attempt > 1) message += u"\r\n\r\n";
      message += connectionClass.failurePrefix + GetExceptionMessage();
    }
  }
  // Replaces the gathered texts once all attempts failed. If attempt 2 succeeds after attempt 1
  // failed, the text of attempt 1 stays in the message and the answer is 0.
  message = NoConnectionMessage();
  return 1;
}

std::u16string NormalizeServerName(std::u16string_view server) {
  CPINFO info{};
  // If GetCPInfo fails, the code page counts as single-byte and backslashes are replaced.
  return NormalizeServerName(server, GetCPInfo(CP_ACP, &info) ? info.MaxCharSize : 1);
}

std::u16string NormalizeServerName(std::u16string_view server, UINT maxCharSize) {
  std::u16string name(server);
  if (maxCharSize > 1) return name;
  for (char16_t& c : name) {
    if (c == u'\\') c = u'/';
  }
  return name;
}

std::u16string BuildPasswordArgument() { return FlatApi().password.Text(); }
