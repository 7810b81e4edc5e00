#include "transport/session_computer_name.h"

#include "kx/codepage.h"
#include "kx/environment.h"
#include "kx/hresult.h"
#include "kx/lasterror.h"
#include "support/ole_error.h"

std::string LoginComputerName() {
  // Room for more than the 15 characters, so that a longer name is cut here instead of failing.
  WCHAR buffer[256] = {};
  DWORD size = 256;
  if (!GetComputerNameW(buffer, &size)) {
    const DWORD error = GetLastError();
    throw EOleSysError(u"The computer name cannot be read.", HRESULT_FROM_WIN32(error ? error : ERROR_INVALID_FUNCTION));
  }
  std::u16string name(buffer, size < 256 ? size : 255);
  if (name.size() > kLoginComputerNameLength) name.resize(kLoginComputerNameLength);
  return KxToUtf8(name);
}
