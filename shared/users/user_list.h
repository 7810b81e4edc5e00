// TUserList: a list of user entries guarded by a lock of its own. A running counter, 1 at first,
// gives each entry added or inserted its index and then rises. The owner may keep a pair of
// numbers with the list (the list does not use them). Entries are read outside the lock, so a
// user's texts are never asked for while it is held.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "users/user.h"

class TUserList {
 public:
  // Out of range positions raise Exception ("List index out of bounds (%d)").
  void Add(UserPtr user);
  void Insert(int32_t index, UserPtr user);
  void Delete(int32_t index);
  void Clear();  // from the last entry to the first
  UserPtr Get(int32_t index) const;
  // The number of entries; a failure to count writes "GetLastError() %d" to the debugger output
  // and gives 0.
  int32_t Count() const;
  // The index the next entry gets.
  int32_t NextIndex() const;

  // The first entry whose Name equals `name` ignoring case, or null.
  UserPtr FindByName(std::u16string_view name) const;
  // Whether an entry's Name equals the user's Name exactly.
  bool Contains(const IUser& user) const;
  // The ";"-separated names or addresses as "<name>??<address>" of the entry whose Name or Email
  // equals them ignoring case, or " ??<text>" for one that matches none; joined by ";".
  std::u16string ResolveRecipients(std::u16string_view text) const;

  void SetOwnerPair(int32_t first, int32_t second);
  std::pair<int32_t, int32_t> OwnerPair() const;

 private:
  std::vector<UserPtr> Snapshot() const;
  void CheckIndex(int32_t index, size_t end) const;

  mutable std::mutex lock_;
  std::vector<UserPtr> users_;
  int32_t counter_ = 1;
  std::pair<int32_t, int32_t> ownerPair_{0, 0};
};
