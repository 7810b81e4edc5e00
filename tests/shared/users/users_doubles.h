// Doubles of the object model's connection, customization, users, groups, lists and common
// settings, enough for the shared user lists: each answers the members the lists read and
// E_NOTIMPL for the rest.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "connection_common_settings_doubles.h"
#include "connection_object_doubles.h"
#include "customization_root_doubles.h"
#include "customization_sections_doubles.h"
#include "customization_users_doubles.h"
#include "framework_seams_doubles.h"
#include "kx/com/combstr.h"
#include "kx/com/comvariant.h"
#include "support/fake_object.h"

namespace kxtest {

template <class I>
using DualDouble = KxNotImplemented<I, KxNotImplemented<IDispatch, I>>;

inline HRESULT GiveText(const std::u16string& text, BSTR* out) {
  if (!out) return E_POINTER;
  return CComBSTR(text).CopyTo(out);
}

template <class I, class T>
HRESULT GiveObject(const CComPtr<T>& object, I** out) {
  if (!out) return E_POINTER;
  *out = object.p;
  if (*out) (*out)->AddRef();
  return S_OK;
}

// A 1-based list of objects.
class ListDouble : public FakeRoot, public DualDouble<IList> {
 public:
  BEGIN_COM_MAP(ListDouble)
    COM_INTERFACE_ENTRY(IList)
  END_COM_MAP()

  std::vector<CComPtr<IDispatch>> items;

  HRESULT get_Count(LONG* count) override {
    *count = LONG(items.size());
    return S_OK;
  }
  HRESULT get_Item(LONG index, VARIANT* item) override {
    if (index < 1 || size_t(index) > items.size()) return E_INVALIDARG;
    return CComVariant(items[size_t(index - 1)].p).Detach(item);
  }
};

class GroupDouble : public FakeRoot, public DualDouble<ICustomizationUsersGroup> {
 public:
  BEGIN_COM_MAP(GroupDouble)
    COM_INTERFACE_ENTRY(ICustomizationUsersGroup)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationUsersGroup)
  END_COM_MAP()

  std::u16string name;
  HRESULT get_Name(BSTR* out) override { return GiveText(name, out); }
};

class UserDouble : public FakeRoot, public DualDouble<ICustomizationUser> {
 public:
  BEGIN_COM_MAP(UserDouble)
    COM_INTERFACE_ENTRY(ICustomizationUser)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationUser)
  END_COM_MAP()

  std::u16string name, fullName, email, phone, address;
  CComPtr<ListDouble> groups = MakeFake<ListDouble>();

  HRESULT get_Name(BSTR* out) override { return GiveText(name, out); }
  HRESULT get_FullName(BSTR* out) override { return GiveText(fullName, out); }
  HRESULT get_Email(BSTR* out) override { return GiveText(email, out); }
  HRESULT get_Phone(BSTR* out) override { return GiveText(phone, out); }
  HRESULT get_Address(BSTR* out) override { return GiveText(address, out); }
  HRESULT GroupsList(IList** out) override { return GiveObject(groups, out); }

  void AddGroup(const std::u16string& groupName) {
    groups->items.push_back(MakeFake<GroupDouble>([&](GroupDouble& g) { g.name = groupName; }).p);
  }
};

class UsersDouble : public FakeRoot, public DualDouble<ICustomizationUsers> {
 public:
  BEGIN_COM_MAP(UsersDouble)
    COM_INTERFACE_ENTRY(ICustomizationUsers)
  END_COM_MAP()

  CComPtr<ListDouble> users = MakeFake<ListDouble>();
  HRESULT get_Users(IList** out) override { return GiveObject(users, out); }
};

class CustomizationDouble : public FakeRoot, public DualDouble<ICustomization> {
 public:
  BEGIN_COM_MAP(CustomizationDouble)
    COM_INTERFACE_ENTRY(ICustomization)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomization)
  END_COM_MAP()

  CComPtr<UsersDouble> users = MakeFake<UsersDouble>();
  HRESULT get_Users(ICustomizationUsers** out) override { return GiveObject(users, out); }
};

// The common settings: categories of named values; writes are recorded in order.
class SettingsDouble : public FakeRoot, public DualDouble<ISettings> {
 public:
  BEGIN_COM_MAP(SettingsDouble)
    COM_INTERFACE_ENTRY(ISettings)
    COM_INTERFACE_ENTRY2(IDispatch, ISettings)
  END_COM_MAP()

  std::map<std::u16string, std::u16string> values;  // of the category "MAILED_USERS"
  std::vector<std::u16string> opened;
  std::vector<std::u16string> calls;  // writes, closes and posts
  HRESULT failure = S_OK;             // answered by every member when set

  HRESULT Open(BSTR category) override {
    opened.emplace_back(CComBSTR(category).View());
    return failure;
  }
  HRESULT get_Value(BSTR name, BSTR* out) override {
    if (FAILED(failure)) return failure;
    auto found = values.find(std::u16string(CComBSTR(name).View()));
    return GiveText(found == values.end() ? u"" : found->second, out);
  }
  HRESULT put_Value(BSTR name, BSTR value) override {
    if (FAILED(failure)) return failure;
    calls.push_back(u"Value");
    values[std::u16string(CComBSTR(name).View())] = CComBSTR(value).View();
    return S_OK;
  }
  HRESULT Close() override {
    calls.push_back(u"Close");
    return S_OK;
  }
  HRESULT Post() override {
    calls.push_back(u"Post");
    return S_OK;
  }
};

class ConnectionDouble : public FakeRoot, public DualDouble<IKxConnection> {
 public:
  BEGIN_COM_MAP(ConnectionDouble)
    COM_INTERFACE_ENTRY(IKxConnection)
    COM_INTERFACE_ENTRY2(IDispatch, IKxConnection)
  END_COM_MAP()

  CComPtr<CustomizationDouble> customization = MakeFake<CustomizationDouble>();
  CComPtr<SettingsDouble> settings = MakeFake<SettingsDouble>();

  HRESULT get_Customization(IDispatch** out) override { return GiveObject<IDispatch>(customization, out); }
  HRESULT get_CommonSettings(IDispatch** out) override { return GiveObject<IDispatch>(settings, out); }

  CComPtr<UserDouble> AddUser(const std::u16string& name, const std::u16string& email = u"") {
    CComPtr<UserDouble> user = MakeFake<UserDouble>([&](UserDouble& u) {
      u.name = name;
      u.email = email;
    });
    customization->users->users->items.push_back(user.p);
    return user;
  }
};

}  // namespace kxtest
