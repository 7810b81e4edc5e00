/*
 * Resolves a user name in two steps, the users section and then the user, checking each returned
 * pointer as well as each HRESULT.
 */
#include "connection/customization_user.h"

#include "kx/com/combstr.h"

namespace Global {

HRESULT FindCustomizationUser(ICustomization* customization, const CBstr& userName, CComPtr<ICustomizationUser>& user) {
  // Emptied first, so a failure in the users section leaves the caller with null rather than an
  // earlier user.
  user.Release();
  CComPtr<ICustomizationUsers> users;
  HRESULT hr = customization->get_Users(&users);
  if (FAILED(hr)) return hr;
  if (!users) return E_POINTER;
  hr = users->get_User(CComBSTR(userName.GetString()), &user);
  if (FAILED(hr)) return hr;
  return user ? S_OK : E_POINTER;
}

}  // namespace Global
