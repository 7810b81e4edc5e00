/*
 * Keeps one shared table of creator functions and builds entity data objects through it. Creators
 * are found by numeric type code or by data class name, in two maps under the same lock.
 * Registering replaces an entry and returns the earlier one, which lets a caller put it back
 * later. CreateEntityData tries the type code first and the class name second, so a creator has to
 * be registered before an entity of its kind is made.
 */
#include "framework/entity_data_creators.h"

#include <map>
#include <mutex>
#include <string>

#include "framework/kx_base_field.h"
#include "runtime/errors/make_error.h"
#include "runtime/small_records/object_type_info.h"
#include "runtime/strings/cbstr.h"

namespace Global {

namespace {

// Type codes are any LONG (an extension's types too), so the creators are a map under a lock.
struct EntityDataCreators {
  std::mutex lock;
  std::map<LONG, EntityDataCreator> byCode;
  std::map<std::u16string, EntityDataCreator> byName;
};

// Built on the first call, so a registration made while another file's static objects are being
// constructed still finds the maps ready.
EntityDataCreators& Creators() {
  static EntityDataCreators creators;
  return creators;
}

EntityDataCreator CreatorOf(LONG typeCode) {
  EntityDataCreators& creators = Creators();
  std::lock_guard<std::mutex> hold(creators.lock);
  const auto found = creators.byCode.find(typeCode);
  return found == creators.byCode.end() ? nullptr : found->second;
}

EntityDataCreator CreatorNamed(const WCHAR* dataClass) {
  if (!dataClass) return nullptr;
  EntityDataCreators& creators = Creators();
  std::lock_guard<std::mutex> hold(creators.lock);
  const auto found = creators.byName.find(dataClass);
  return found == creators.byName.end() ? nullptr : found->second;
}

}  // namespace

EntityDataCreator RegisterNamedEntityDataCreator(const WCHAR* dataClass, EntityDataCreator creator) {
  if (!dataClass) return nullptr;
  EntityDataCreators& creators = Creators();
  std::lock_guard<std::mutex> hold(creators.lock);
  const auto found = creators.byName.find(dataClass);
  const EntityDataCreator before = found == creators.byName.end() ? nullptr : found->second;
  // A null creator removes the entry. With A registered, registering B returns A, and registering
  // A again returns B and restores the first state.
  if (!creator) {
    if (found != creators.byName.end()) creators.byName.erase(found);
  } else {
    creators.byName[dataClass] = creator;
  }
  return before;
}

EntityDataCreator RegisterEntityDataCreator(LONG typeCode, EntityDataCreator creator) {
  EntityDataCreators& creators = Creators();
  std::lock_guard<std::mutex> hold(creators.lock);
  const auto found = creators.byCode.find(typeCode);
  const EntityDataCreator before = found == creators.byCode.end() ? nullptr : found->second;
  if (!creator) {
    if (found != creators.byCode.end()) creators.byCode.erase(found);
  } else {
    creators.byCode[typeCode] = creator;
  }
  return before;
}

// Removes the entry only while it still holds this creator: if B has replaced A, unregistering A
// returns false and B stays.
bool UnregisterEntityDataCreator(LONG typeCode, EntityDataCreator creator) {
  EntityDataCreators& creators = Creators();
  std::lock_guard<std::mutex> hold(creators.lock);
  const auto found = creators.byCode.find(typeCode);
  if (found == creators.byCode.end() || found->second != creator) return false;
  creators.byCode.erase(found);
  return true;
}

HRESULT CreateEntityData(const CObjectTypeInfo* type, const WCHAR* dataClass, RefPtr<CKxBaseField>& data) {
  if (!type) return E_POINTER;
  EntityDataCreator creator = CreatorOf(type->entityType_);
  if (!creator) creator = CreatorNamed(dataClass);
  if (!creator) {
    CBstr text(dataClass ? dataClass : u"The data class of this entity");
    text += u" is not available.";
    return MakeError(E_NOTIMPL, text.GetString(), GUID_NULL, GUID_NULL);
  }
  RefPtr<CKxBaseField> made;
  // The lookups have released the lock by now, so a creator may register others or create further
  // data objects; under the held std::mutex that would deadlock.
  const HRESULT hr = creator(type, made);
  if (FAILED(hr)) return hr;
  if (made.IsNull()) return E_POINTER;
  // The caller's reference changes only on success, and the creator's own success code is passed
  // on.
  data = made;
  return hr;
}

}  // namespace Global
