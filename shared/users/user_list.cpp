/*
 * Holds shared user entries in a vector, and one mutex guards that vector, the running counter and
 * the owner pair. Searches by text copy the vector under the lock and walk the copy, so reading
 * names and addresses, which can raise, happens with the lock free. A position shifts as entries
 * come and go, while the index stamped on an entry comes from a counter that Delete and Clear
 * leave alone.
 */
#include "users/user_list.h"

#include "kx/debugout.h"
#include "kx/format.h"
#include "kx/lasterror.h"
#include "text/exceptions.h"
#include "text/string_list.h"
#include "text/string_methods.h"

// Raises unless 0 <= index < end.
void TUserList::CheckIndex(int32_t index, size_t end) const {
  if (index < 0 || size_t(index) >= end) throw Exception(KxFormat(u"List index out of bounds (%d)", index));
}

// A null entry is stored too and uses up a number: adding A, null and B to a new list gives A
// index 1 and B index 3.
void TUserList::Add(UserPtr user) {
  std::lock_guard guard(lock_);
  if (user) user->SetIndex(counter_);
  ++counter_;
  users_.push_back(std::move(user));
}

void TUserList::Insert(int32_t index, UserPtr user) {
  std::lock_guard guard(lock_);
  // The end is one past the size so that inserting may append: with 3 entries position 3 is
  // accepted, and 4 raises before the counter moves.
  CheckIndex(index, users_.size() + 1);
  if (user) user->SetIndex(counter_);
  ++counter_;
  users_.insert(users_.begin() + index, std::move(user));
}

void TUserList::Delete(int32_t index) {
  // Declared before the guard and so destroyed after it: if this was the last reference, the entry
  // dies with the lock already released.
  UserPtr removed;
  std::lock_guard guard(lock_);
  CheckIndex(index, users_.size());
  removed = std::move(users_[size_t(index)]);
  users_.erase(users_.begin() + index);
}

void TUserList::Clear() {
  std::vector<UserPtr> removed;
  {
    std::lock_guard guard(lock_);
    // Only the swap needs the lock; the entries are let go afterwards, outside it.
    removed.swap(users_);
  }
  while (!removed.empty()) removed.pop_back();
}

UserPtr TUserList::Get(int32_t index) const {
  std::lock_guard guard(lock_);
  CheckIndex(index, users_.size());
  return users_[size_t(index)];
}

int32_t TUserList::Count() const {
  try {
    std::lock_guard guard(lock_);
    return int32_t(users_.size());
  } catch (...) {
    const DWORD error = GetLastError();
    OutputDebugStringW(KxFormat(u"GetLastError() %d", int(error)).c_str());
    return 0;
  }
}

int32_t TUserList::NextIndex() const {
  std::lock_guard guard(lock_);
  return counter_;
}

std::vector<UserPtr> TUserList::Snapshot() const {
  std::lock_guard guard(lock_);
  return users_;
}

UserPtr TUserList::FindByName(std::u16string_view name) const {
  for (const UserPtr& user : Snapshot())
    if (user && SameText(user->Name(), name)) return user;
  return nullptr;
}

bool TUserList::Contains(const IUser& user) const {
  const std::u16string name = user.Name();
  for (const UserPtr& entry : Snapshot())
    if (entry && entry->Name() == name) return true;
  return false;
}

std::u16string TUserList::ResolveRecipients(std::u16string_view text) const {
  const std::vector<UserPtr> users = Snapshot();
  StringList entries;
  SplitString(text, u";", entries);
  std::u16string result;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::u16string& entry = entries[i];
    if (i > 0) result += u';';
    std::u16string part = u" ??" + entry;
    for (const UserPtr& user : users) {
      if (!user) continue;
      const std::u16string name = user->Name();
      const std::u16string email = user->Email();
      if ((!name.empty() && SameText(name, entry)) || (!email.empty() && SameText(email, entry))) {
        part = name + u"??" + email;
        break;
      }
    }
    result += part;
  }
  return result;
}

void TUserList::SetOwnerPair(int32_t first, int32_t second) {
  std::lock_guard guard(lock_);
  ownerPair_ = {first, second};
}

std::pair<int32_t, int32_t> TUserList::OwnerPair() const {
  std::lock_guard guard(lock_);
  return ownerPair_;
}
