/*
 * Turns file records into field records and back, in a short and a long form. The writers share
 * AddNameAndFlags, and the variants for entered folders check the children text before they add a
 * field, so a throw leaves the field record as it was. The readers check the name first and then
 * replace the whole CFileInfo through Set. What a form does not carry reads as 0: the short reader
 * gives no size, time or error.
 */
#include "runtime/auxiliary/file_info_record_bridge.h"

#include "kx/hresult.h"
#include "kx/text.h"
#include "runtime/auxiliary/file_info_record.h"
#include "runtime/auxiliary/server_exception.h"
#include "runtime/constants/record_keys.h"
#include "runtime/records/cfrec.h"

namespace NAuxiliary {
namespace {

// A 32-bit wire number, written signed or unsigned; absent or unreadable texts give 0, a number
// beyond 32 bits its saturated value.
DWORD ReadWireNumber(const CFRec& frec, const WCHAR* key) {
  const WCHAR* text = frec.GetValue(key);
  if (!text || !*text) return 0;
  // A leading minus makes wcstoul negate the value, so "-1" and "4294967295" both give 0xFFFFFFFF;
  // "5000000000" saturates to that value too.
  return wcstoul(text, nullptr, 10);
}

LONG ReadWireLong(const CFRec& frec, const WCHAR* key) { return static_cast<LONG>(ReadWireNumber(frec, key)); }

const WCHAR* RequiredName(const CFRec& frec, const char* source) {
  const WCHAR* name = frec.GetValue(kFileInfoNameKey);
  if (!name || !*name) {
    throw CServerException(source, CLSID_ProjectRepositorySource, g_currentInterfaceId, E_INVALIDARG,
                           u"Attribute '%s' is missing", kFileInfoNameKey);
  }
  return name;
}

// Called before the first field is written; a null text counts as empty.
void RequireChildren(const CFileInfo& record, const WCHAR* children, const char* source) {
  if (!children || !*children) {
    throw CServerException(source, CLSID_ProjectRepositorySource, g_currentInterfaceId, E_INVALIDARG,
                           u"The children list is empty for the folder '%s'", record.name.c_str());
  }
}

// The cast keeps the bits and changes only the sign: a size of 3000000000 is written as
// -1294967296, and ReadWireNumber turns it back into 3000000000.
void AddNumber(CFRec& frec, const WCHAR* key, uint32_t value) { frec.AddLong(key, static_cast<LONG>(value)); }

void AddNameAndFlags(CFRec& frec, const CFileInfo& record) {
  frec.AddItem(kFileInfoNameKey, record.name.c_str());
  AddNumber(frec, kFileInfoFlagsKey, record.flags);
}

}  // namespace

// ---- short form ----

void CFRecFileInfoShort::FRecFromFileInfo(CFRec& frec, const CFileInfo& record) const {
  AddNameAndFlags(frec, record);
  AddNumber(frec, kFileInfoFilterIndexKey, static_cast<uint32_t>(record.filter_index));
}

void CFRecFileInfoShort::FRecMakeEntered(CFRec& frec, const CFileInfo& record, const WCHAR* children) const {
  RequireChildren(record, children, "CFRecFileInfoShort::FRecMakeEntered");
  FRecFromFileInfo(frec, record);
  frec.AddItem(kFileInfoChildrenKey, children);
}

void CFRecFileInfoShort::FRecMakeFileInfo(const CFRec& frec, CFileInfo& record) const {
  const WCHAR* name = RequiredName(frec, "CFRecFileInfoShort::FRecMakeFileInfo");
  record.Set(name, ReadWireLong(frec, kFileInfoFilterIndexKey), ReadWireNumber(frec, kFileInfoFlagsKey), 0, 0, 0);
}

// ---- long form ----

void CFRecFileInfoLong::FRecFromFileInfo(CFRec& frec, const CFileInfo& record) const {
  AddNameAndFlags(frec, record);
  // Only the low 32 bits of the time are written.
  AddNumber(frec, kFileInfoTimeKey, static_cast<uint32_t>(record.time));
  AddNumber(frec, kFileInfoFilterIndexKey, static_cast<uint32_t>(record.filter_index));
  if (!record.IsFolder()) {
    AddNumber(frec, kFileInfoSizeKey, record.size);
    // Leaving out a 0 loses nothing, because an absent number reads back as 0. The same holds for
    // the size of a folder.
    if (record.p2 != 0) AddNumber(frec, kFileInfoP2Key, static_cast<uint32_t>(record.p2));
  }
  // Testing the code is enough for records filled through SetError, which never leaves a text
  // beside a code of 0.
  if (record.error_code != 0) {
    AddNumber(frec, kFileInfoErrorCodeKey, static_cast<uint32_t>(record.error_code));
    frec.AddItem(kFileInfoErrorTextKey, record.error_text.c_str());
  }
}

// Does not reuse FRecFromFileInfo as the short form does: an entered folder is written without
// error fields, even when the record holds an error.
void CFRecFileInfoLong::FRecMakeEntered(CFRec& frec, const CFileInfo& record, const WCHAR* children) const {
  RequireChildren(record, children, "CFRecFileInfoLong::FRecMakeEntered");
  AddNameAndFlags(frec, record);
  AddNumber(frec, kFileInfoTimeKey, static_cast<uint32_t>(record.time));
  AddNumber(frec, kFileInfoFilterIndexKey, static_cast<uint32_t>(record.filter_index));
  frec.AddItem(kFileInfoChildrenKey, children);
}

void CFRecFileInfoLong::FRecMakeFileInfo(const CFRec& frec, CFileInfo& record) const {
  const WCHAR* name = RequiredName(frec, "CFRecFileInfoLong::FRecMakeFileInfo");
  // A disk time of 4000000000 is written as -294967296 and comes back as that negative number, so
  // compare such times by their low 32 bits, not as 64-bit values.
  const int64_t time = static_cast<int32_t>(ReadWireNumber(frec, kFileInfoTimeKey));  // sign-extended
  record.Set(name, ReadWireLong(frec, kFileInfoFilterIndexKey), ReadWireNumber(frec, kFileInfoFlagsKey),
             ReadWireNumber(frec, kFileInfoSizeKey), time, ReadWireLong(frec, kFileInfoP2Key));
  // Has to follow Set, which clears the error. The text may be null when the field is absent, and
  // a text beside a code of 0 turns into E_FAIL.
  record.SetError(static_cast<HRESULT>(ReadWireNumber(frec, kFileInfoErrorCodeKey)),
                  frec.GetValue(kFileInfoErrorTextKey));
}

}  // namespace NAuxiliary
