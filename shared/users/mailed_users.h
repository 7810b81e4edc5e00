// The users mail was sent to before, kept in the project's common setting "MAILED_USERS" as comma
// text of "<name>??<address>" entries. Loading and saving swallow every error: the list is a
// convenience of the mail dialogs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct IKxConnection;

struct TMailedUser {
  std::u16string name;
  std::u16string address;
};

// An entry split at its first "??", both parts trimmed (no "??": all of it is the name).
TMailedUser MailedUserFromText(std::u16string_view text);

using TMailUsersList = std::vector<TMailedUser>;

inline constexpr char16_t kMailedUsersSetting[] = u"MAILED_USERS";

// Opens the category "MAILED_USERS" of the connection's CommonSettings and appends an entry for
// every item of its "MAILED_USERS" value; an empty value leaves the list as it is.
void LoadMailedUsers(TMailUsersList& list, IKxConnection& connection);
// Opens the category; when the list has entries, sets the value to their comma text. The
// category is neither closed nor posted here; an empty list writes nothing.
void SaveMailedUsers(const TMailUsersList& list, IKxConnection& connection);
