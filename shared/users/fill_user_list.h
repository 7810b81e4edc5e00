// The project's users and their groups as user lists, read from the connection's customization
// (IKxConnection.Customization as ICustomization, its Users object, that object's Users list).
// A failing read raises EOleException; the list then holds what was added before.
#pragma once

#include "users/user_list.h"

struct IKxConnection;

inline constexpr char16_t kCurrentUserEntry[] = u"[CurrentUser]";

// Clears the list; adds "[CurrentUser]" (an entry without customization user), then one entry per
// project user in list order.
void FillUserList(IKxConnection& connection, TUserList& users);
// Clears the group list; for every entry of the user list with a customization user and every
// group of that user's GroupsList (1-based position i), adds an entry with the user, the group
// and group index i.
void FillUserGroupList(IKxConnection& connection, const TUserList& users, TUserList& groups);
