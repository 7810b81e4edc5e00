// IUser and TUser: an entry of a user list: a project user (its customization user), or an entry
// without one that shows only its display name ("[CurrentUser]"), optionally paired with one of
// the user's groups. The texts are read from the customization user when asked; a failing read
// raises EOleException. Set when made, read afterwards; entries are shared (UserPtr).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "customization_sections.h"
#include "customization_users.h"
#include "kx/com/comptr.h"

class IUser {
 public:
  virtual ~IUser() = default;

  // Texts of the customization user; empty without one, except Name (the display name then).
  virtual std::u16string Address() const = 0;
  virtual std::u16string Email() const = 0;
  virtual std::u16string FullName() const = 0;
  // The name of the group at the group index of the user's GroupsList; empty for index -1.
  virtual std::u16string GroupName() const = 0;
  virtual std::u16string Name() const = 0;
  virtual std::u16string Phone() const = 0;
  // Set at most once: a later call keeps the first user.
  virtual void SetUser(ICustomizationUser* user) = 0;
  virtual CComPtr<ICustomizationUser> GetUser() const = 0;
  virtual void SetIndex(int32_t index) = 0;
  virtual int32_t GetIndex() const = 0;
  virtual void SetGroup(ICustomizationUsersGroup* group) = 0;
  virtual CComPtr<ICustomizationUsersGroup> GetGroup() const = 0;
  virtual void SetDisplayName(std::u16string_view name) = 0;
  virtual std::u16string GetDisplayName() const = 0;
  // The 1-based position of the group in the user's GroupsList, or -1.
  virtual void SetGroupIndex(int32_t index) = 0;
  virtual int32_t GetGroupIndex() const = 0;
  // -1 until a customization user is set, then 3.
  virtual int32_t GetKind() const = 0;
};

using UserPtr = std::shared_ptr<IUser>;

class TUser final : public IUser {
 public:
  std::u16string Address() const override;
  std::u16string Email() const override;
  std::u16string FullName() const override;
  std::u16string GroupName() const override;
  std::u16string Name() const override;
  std::u16string Phone() const override;
  void SetUser(ICustomizationUser* user) override;
  CComPtr<ICustomizationUser> GetUser() const override { return user_; }
  void SetIndex(int32_t index) override { index_ = index; }
  int32_t GetIndex() const override { return index_; }
  void SetGroup(ICustomizationUsersGroup* group) override { group_ = group; }
  CComPtr<ICustomizationUsersGroup> GetGroup() const override { return group_; }
  void SetDisplayName(std::u16string_view name) override { displayName_ = name; }
  std::u16string GetDisplayName() const override { return displayName_; }
  void SetGroupIndex(int32_t index) override { groupIndex_ = index; }
  int32_t GetGroupIndex() const override { return groupIndex_; }
  int32_t GetKind() const override { return user_ ? 3 : -1; }

 private:
  int32_t index_ = 0;
  CComPtr<ICustomizationUser> user_;
  CComPtr<ICustomizationUsersGroup> group_;
  int32_t groupIndex_ = -1;
  std::u16string displayName_;
};
