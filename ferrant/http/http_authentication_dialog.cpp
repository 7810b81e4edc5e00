/*
 * Keeps one process-wide dialog callback and runs it on request to obtain a login and password.
 * Installing swaps the callback under a mutex; showing copies it under the same mutex.
 */
#include "http/http_authentication_dialog.h"

#include <exception>
#include <mutex>

#include "support/logger.h"

namespace {

std::mutex& DialogLock() {
  static std::mutex lock;
  return lock;
}

TAuthenticationDialog& InstalledDialog() {
  static TAuthenticationDialog dialog;
  return dialog;
}

}  // namespace

TAuthenticationDialog SetAuthenticationDialog(TAuthenticationDialog dialog) {
  std::lock_guard<std::mutex> guard(DialogLock());
  TAuthenticationDialog previous = std::move(InstalledDialog());
  InstalledDialog() = std::move(dialog);
  return previous;
}

bool ShowAuthenticationDialog(std::u16string& login, std::u16string& password) {
  login.clear();
  password.clear();
  TAuthenticationDialog dialog;
  {
    // The lock covers only the copy. The dialog runs after its release, because a callback that
    // called SetAuthenticationDialog would otherwise block on this non-recursive mutex.
    std::lock_guard<std::mutex> guard(DialogLock());
    dialog = InstalledDialog();
  }
  if (!dialog) return false;  // unattended: cancel
  // The dialog fills locals, so text entered before a cancel or an exception doesn't reach the
  // caller's strings.
  std::u16string enteredLogin;
  std::u16string enteredPassword;
  try {
    if (!dialog(enteredLogin, enteredPassword)) return false;
  } catch (const std::exception& error) {
    LogException(u"[ShowAuthenticationDialog] the dialog failed:", error);
    return false;
  }
  login = std::move(enteredLogin);
  password = std::move(enteredPassword);
  return true;
}
