/*
 * Appends each new item's owner id to the extension component's call list before the base
 * initialisation runs, so data calls and extension calls can be read as one sequence.
 */
#include "factory_stub_classes.h"

#include "factory_stub_extension_component.h"

namespace stubtest {

int g_dataAlive = 0;

namespace {

// A VT_I4 of 5 reads "5"; for types not handled here only the type number is kept, so a VT_BSTR
// reads "vt8".
std::string IdText(const VARIANT& id) {
  if (id.vt == VT_I4) return std::to_string(id.lVal);
  if (id.vt == VT_NULL) return "null";
  return "vt" + std::to_string(id.vt);
}

}  // namespace

RecordingExtensibleData::RecordingExtensibleData() { ++g_dataAlive; }
RecordingExtensibleData::~RecordingExtensibleData() { --g_dataAlive; }

HRESULT RecordingExtensibleData::InitNewItem(const VARIANT& id, const CRemApiLinkXPtr& link) {
  stubext::g_calls.order.push_back("data InitNewItem " + IdText(id));
  return kxtest::ExtensibleTestData::InitNewItem(id, link);
}

RecordingPlainData::RecordingPlainData(const CObjectTypeInfo* type) : kxtest::SimpleKeyEntityData(type) {}

HRESULT RecordingPlainData::InitNewItem(const VARIANT& id, const CRemApiLinkXPtr& link) {
  stubext::g_calls.order.push_back("data InitNewItem " + IdText(id));
  return kxtest::SimpleKeyEntityData::InitNewItem(id, link);
}

}  // namespace stubtest
