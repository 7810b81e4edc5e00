// The login dialog that the exchange threads show from their authentication handlers. The form
// itself belongs to the user interface; here it is a callback that a host installs. The default,
// for an unattended process, is "Cancel".
//
// The form a host shows: caption "Authentication dialog", a "Login / UserID" edit, a "Password"
// edit (password character "*"), buttons "Cancel" and "Ok"; Enter in the login moves to the
// password, Enter in the password presses "Ok".
#pragma once

#include <functional>
#include <string>

// Fills login and password and answers true for "Ok"; false for "Cancel".
using TAuthenticationDialog = std::function<bool(std::u16string& login, std::u16string& password)>;

// Installs a dialog (an empty one restores the default) and returns the previous one.
TAuthenticationDialog SetAuthenticationDialog(TAuthenticationDialog dialog);

// Clears both outputs and shows the dialog; true with its texts when it closed with "Ok". A
// dialog that raises counts as "Cancel" (the failure is logged).
bool ShowAuthenticationDialog(std::u16string& login, std::u16string& password);
