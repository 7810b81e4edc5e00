/*
 * Builds flat lists of users and of user and group pairs from the connection's customization.
 * FillUserList follows the chain of objects to the project's users and wraps each in a TUser.
 * FillUserGroupList works on such a filled list, so it runs second, and asks each user's own
 * object for its groups.
 */
#include "users/fill_user_list.h"

#include "connection_object.h"
#include "customization_root.h"
#include "framework_seams.h"
#include "text/exceptions.h"
#include "users/com_reads.h"

namespace {

CComPtr<IList> ProjectUsers(IKxConnection& connection) {
  CComPtr<IDispatch> dispatch;
  CheckComCall(connection.get_Customization(&dispatch), u"Customization");
  CComPtr<ICustomization> customization = QueryOrRaise<ICustomization>(dispatch, u"The connection's Customization");
  CComPtr<ICustomizationUsers> usersObject;
  CheckComCall(customization->get_Users(&usersObject), u"ICustomization.Users");
  // A call can succeed and still give no object, so null is checked apart from the HRESULT.
  if (!usersObject) throw EOleException(u"The customization has no users object", E_POINTER, u"", u"");
  CComPtr<IList> users;
  CheckComCall(usersObject->get_Users(&users), u"ICustomizationUsers.Users");
  if (!users) throw EOleException(u"The customization's users object has no list", E_POINTER, u"", u"");
  return users;
}

}  // namespace

void FillUserList(IKxConnection& connection, TUserList& users) {
  users.Clear();
  auto current = std::make_shared<TUser>();
  current->SetDisplayName(kCurrentUserEntry);
  // Added before the first COM read, so this entry is there even when the project's users cannot
  // be read.
  users.Add(current);
  CComPtr<IList> list = ProjectUsers(connection);
  const LONG count = ListCount(*list);
  for (LONG i = 1; i <= count; ++i) {
    auto user = std::make_shared<TUser>();
    user->SetUser(ListItemAs<ICustomizationUser>(*list, i));
    users.Add(user);
  }
}

void FillUserGroupList(IKxConnection&, const TUserList& users, TUserList& groups) {
  groups.Clear();
  const int32_t count = users.Count();
  for (int32_t u = 0; u < count; ++u) {
    CComPtr<ICustomizationUser> user = users.Get(u)->GetUser();
    // The "[CurrentUser]" entry ends here, so it contributes no groups.
    if (!user) continue;
    CComPtr<IList> userGroups;
    CheckComCall(user->GroupsList(&userGroups), u"GroupsList");
    if (!userGroups) continue;
    const LONG groupCount = ListCount(*userGroups);
    for (LONG i = 1; i <= groupCount; ++i) {
      // One entry per pair: a user in three groups gives three entries, with group indexes 1, 2
      // and 3.
      auto entry = std::make_shared<TUser>();
      entry->SetUser(user);
      entry->SetGroup(ListItemAs<ICustomizationUsersGroup>(*userGroups, i));
      entry->SetGroupIndex(i);
      groups.Add(entry);
    }
  }
}
