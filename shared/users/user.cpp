/*
 * Reads a customization user's properties on demand, asking the object at each call instead of
 * keeping copies. The plain getters pass an interface method to Read, while GroupName walks the
 * user's group list itself. Without a user object they give empty text, except Name, which gives
 * the display name.
 */
#include "users/user.h"

#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "users/com_reads.h"

namespace {

using Getter = HRESULT (ICustomizationUser::*)(BSTR*);

std::u16string Read(const CComPtr<ICustomizationUser>& user, Getter getter, std::u16string_view member) {
  if (!user) return {};
  CComBSTR text;
  CheckComCall(((*user).*getter)(&text), member);
  return std::u16string(text.View());
}

}  // namespace

std::u16string TUser::Address() const { return Read(user_, &ICustomizationUser::get_Address, u"Address"); }
std::u16string TUser::Email() const { return Read(user_, &ICustomizationUser::get_Email, u"Email"); }
std::u16string TUser::FullName() const { return Read(user_, &ICustomizationUser::get_FullName, u"FullName"); }
std::u16string TUser::Phone() const { return Read(user_, &ICustomizationUser::get_Phone, u"Phone"); }

std::u16string TUser::Name() const {
  if (!user_) return displayName_;
  return Read(user_, &ICustomizationUser::get_Name, u"Name");
}

std::u16string TUser::GroupName() const {
  if (!user_ || groupIndex_ == -1) return {};
  CComPtr<IList> groups;
  CheckComCall(user_->GroupsList(&groups), u"GroupsList");
  if (!groups) return {};
  // The position is 1-based and looked up afresh, so the name follows the list's present order.
  CComPtr<ICustomizationUsersGroup> group = ListItemAs<ICustomizationUsersGroup>(*groups, groupIndex_);
  CComBSTR name;
  CheckComCall(group->get_Name(&name), u"ICustomizationUsersGroup.Name");
  return std::u16string(name.View());
}

void TUser::SetUser(ICustomizationUser* user) {
  // The first non-null user stays; later calls change nothing.
  if (!user_) user_ = user;
}
