/*
 * Keeps the registry of object types and the single process-wide instance of it. The constructor
 * enters the built-in types, Register adds further ones, and lookups by type code, table name or
 * class id return pointers to descriptors the registry owns. Lookups share the lock while entering
 * a type holds it alone. CreateObjectTypeManager must run before GetObjectTypeManager, which
 * throws when there is no registry.
 */
#include "metadata/object_type_manager.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "KxAPIOLELib_fwd.h"
#include "kx/text.h"
#include "metadata/builtin_object_types.h"
#include "runtime/constants/module_values.h"
#include "runtime/errors/gen_exception.h"

namespace {

// Every built-in type has this level.
constexpr LONG kBuiltinLevel = 3;
// Only for this factory kind can Register switch the owner check on.
constexpr LONG kOwnerDependentKind = 3;
constexpr LONG kHighestFactoryKind = 5;

// The key ends at the first null character, and a null text gives an empty key.
std::u16string Key(const WCHAR* text) { return text ? std::u16string(text, lstrlenW(text)) : std::u16string(); }

[[noreturn]] void Refuse(const WCHAR* message) { throw CGenException(KxOLE_INVALID_PARAM, message); }

// Compares exactly, letter case included. The lengths are tested first, so the byte comparison
// stays inside both texts.
bool SameText(const CBstr& a, const CBstr& b) {
  return a.GetLength() == b.GetLength() &&
         std::memcmp(a.GetString(), b.GetString(), sizeof(WCHAR) * static_cast<size_t>(a.GetLength())) == 0;
}

// Two registrations count as the same only if all these values agree; a difference in one, such as
// the fetch range, leads to a separate descriptor.
bool SameDescription(const CObjectTypeInfo& a, const CObjectTypeInfo& b) {
  return a.entityType_ == b.entityType_ && SameText(a.tableName_, b.tableName_) &&
         SameText(a.attachmentFieldName_, b.attachmentFieldName_) && a.fetchRange_ == b.fetchRange_ &&
         a.level_ == b.level_ && std::memcmp(&a.clsid_, &b.clsid_, sizeof(CLSID)) == 0 &&
         SameText(a.idFieldName_, b.idFieldName_) && SameText(a.versionStampFieldName_, b.versionStampFieldName_) &&
         a.factoryKind_ == b.factoryKind_ && SameText(a.subtypeFieldName_, b.subtypeFieldName_) &&
         a.hasSubtype_ == b.hasSubtype_ && a.ownerCheck_ == b.ownerCheck_ && a.idKind_ == b.idKind_ &&
         a.subtypeChangeable_ == b.subtypeChangeable_;
}

}  // namespace

// Byte order has no meaning for class ids; the map only needs an order that stays the same.
bool CObjectTypeManager::ClsidLess::operator()(const CLSID& a, const CLSID& b) const {
  return std::memcmp(&a, &b, sizeof(CLSID)) < 0;
}

CObjectTypeManager::CObjectTypeManager() {
  // The built-in defaults, not the module's values: a configuration file that sets FetchRange
  // does not change the registry.
  const Global::ModuleValues defaults;
  std::unique_lock guard(lock_);
  for (const BuiltinObjectTypeRow& row : Global::BuiltinObjectTypes()) {
    auto info = std::make_unique<CObjectTypeInfo>(
        row.code, row.table, row.attachmentColumn, defaults.*row.fetchRange, kBuiltinLevel, row.clsid, row.idColumn,
        row.versionStampColumn, row.factoryKind, row.subtypeColumn, row.hasSubtypes, row.ownerCheck, VT_I4);
    // Built-in types stay out of the class id map, so FindByClsid does not find them by this
    // entry.
    Enter(std::move(info), false);
  }
  // Marks the border in the list: descriptors below this index are built in, those from it on were
  // registered.
  builtinCount_ = descriptors_.size();
}

CObjectTypeManager::~CObjectTypeManager() = default;

// The caller must hold the lock exclusively. The maps keep plain pointers into objects owned by
// the list; growing the list moves only the owning pointers, so those addresses stay good.
const CObjectTypeInfo* CObjectTypeManager::Enter(std::unique_ptr<CObjectTypeInfo> info, bool intoClsidMap) {
  const CObjectTypeInfo* entered = info.get();
  descriptors_.push_back(std::move(info));
  byCode_.emplace(entered->entityType_, entered);
  byTable_.emplace(Key(entered->tableName_.GetString()), entered);
  if (intoClsidMap) byClsid_.emplace(entered->clsid_, entered);
  return entered;
}

// The pointer may be used after the lock is released, because descriptors are only ever added and
// live until the registry is destroyed.
const CObjectTypeInfo* CObjectTypeManager::FindByTypeCode(LONG typeCode) const {
  std::shared_lock guard(lock_);
  auto found = byCode_.find(typeCode);
  return found == byCode_.end() ? nullptr : found->second;
}

const CObjectTypeInfo* CObjectTypeManager::FindByTableName(const WCHAR* tableName) const {
  if (!tableName) return nullptr;
  // The key is built before the lock is taken, which keeps the allocation out of the locked part.
  const std::u16string key = Key(tableName);
  std::shared_lock guard(lock_);
  auto found = byTable_.find(key);
  return found == byTable_.end() ? nullptr : found->second;
}

const CObjectTypeInfo* CObjectTypeManager::FindByClsid(REFCLSID clsid) const {
  std::shared_lock guard(lock_);
  auto found = byClsid_.find(clsid);
  return found == byClsid_.end() ? nullptr : found->second;
}

// An unknown type code gives an empty text, not an error.
CBstr CObjectTypeManager::GetTableName(LONG typeCode) const {
  const CObjectTypeInfo* info = FindByTypeCode(typeCode);
  return info ? info->tableName_ : CBstr();
}

const CObjectTypeInfo* CObjectTypeManager::Register(LONG typeCode, const WCHAR* tableName,
                                                    const WCHAR* attachmentFieldName, LONG fetchRange, LONG level,
                                                    REFCLSID clsid, const WCHAR* idFieldName,
                                                    const WCHAR* versionStampFieldName,
                                                    const WCHAR* subtypeFieldName, bool hasSubtypes,
                                                    LONG factoryKind, VARTYPE idKind,
                                                    std::optional<bool> ownerCheck) {
  if (!tableName || !*tableName) Refuse(u"An object type needs a table name.");
  // Kinds 0 to 5 are accepted; -1 and 6 are refused.
  if (factoryKind < 0 || factoryKind > kHighestFactoryKind) Refuse(u"Unknown factory kind of an object type.");
  if (idKind != VT_I4 && idKind != VT_BSTR) Refuse(u"The ids of an object type are numbers or texts.");
  // Kind 3 without a stated choice gives true and with false gives false; kind 2 gives false even
  // when true is passed.
  const bool check = factoryKind == kOwnerDependentKind && ownerCheck.value_or(true);
  // Made whole before it is entered: a reader finds it complete or not at all.
  auto info = std::make_unique<CObjectTypeInfo>(typeCode, tableName, attachmentFieldName, fetchRange, level, clsid,
                                                idFieldName, versionStampFieldName, factoryKind, subtypeFieldName,
                                                hasSubtypes, check, idKind);
  // One exclusive lock spans the search and the entry, so two threads registering the same
  // description at once end up with one descriptor.
  std::unique_lock guard(lock_);
  // Only registered types are candidates: a built-in type is not in the coclass map, so an
  // extension that repeats one still gets a descriptor its class id finds.
  for (size_t i = builtinCount_; i < descriptors_.size(); ++i)
    if (SameDescription(*descriptors_[i], *info)) return descriptors_[i].get();
  return Enter(std::move(info), true);
}

size_t CObjectTypeManager::DescriptorCount() const {
  std::shared_lock guard(lock_);
  return descriptors_.size();
}

namespace Global {
namespace {

// The mutex puts creation and destruction in sequence; readers use only the atomic pointer.
std::mutex g_registryLock;
std::atomic<CObjectTypeManager*> g_registry{nullptr};

}  // namespace

CObjectTypeManager& GetObjectTypeManager() {
  // Pairs with the release store at creation, so a thread that sees the pointer also sees the
  // built-in types already entered.
  CObjectTypeManager* registry = g_registry.load(std::memory_order_acquire);
  if (!registry) throw CGenException(KxOLE_INTERNAL, u"The object-type registry is not available.");
  return *registry;
}

void CreateObjectTypeManager() {
  std::lock_guard guard(g_registryLock);
  // A second call keeps the existing registry. The mutex already orders this read, so relaxed is
  // enough.
  if (g_registry.load(std::memory_order_relaxed)) return;
  g_registry.store(new CObjectTypeManager, std::memory_order_release);
}

void DestroyObjectTypeManager() {
  std::lock_guard guard(g_registryLock);
  // The pointer is cleared before the delete, so later lookups throw. References and descriptors
  // obtained earlier end here, so their users must have finished. Without a registry this deletes
  // null, which does nothing.
  delete g_registry.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace Global
