// TWebServProperties: the web server's credentials of one transport object. Credentials a
// caller set ("external") lock the record against the values read from the settings.
#pragma once

#include <string>
#include <string_view>

class TWebServProperties {
 public:
  std::u16string UserName;
  std::u16string Password;
  bool Locked = false;  // credentials set from outside
  bool OpenIISDialog = false;

  void SetLoginInfo(std::u16string_view user, std::u16string_view password, bool external);
  // The user becomes domain\user when both are given and the user names no domain.
  void SetLoginInfo(std::u16string_view domain, std::u16string_view user, bool external,
                    std::u16string_view password);
  void AssignTo(TWebServProperties& target) const { target = *this; }
};

// domain + "\" + user when both are non-empty and the user holds no backslash, else the user.
std::u16string QualifiedUserName(std::u16string_view domain, std::u16string_view user);
