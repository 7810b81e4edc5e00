/*
 * Holds the clipboard format ids in an array that runs parallel to a table of names, both indexed
 * by the enum value. The two registration steps fill overlapping parts of the array, lookups read
 * it without a lock, and forgetting sets it back to 0.
 */
#include "entity/clipboard_formats.h"

#include <atomic>

#include "kx/clipboard_format.h"

namespace {

// The order must match KxClipboardFormat, because the enum value is the index.
constexpr const char16_t* kNames[kClipboardFormatCount] = {
    u"CF_KxTEST",        u"CF_KxSTEP",     u"CF_KxBug",          u"CF_KxSubject",         u"CF_KxRequir",
    u"CF_KxRunTest",     u"CF_KxTestSet",  u"CF_KxMoskerCompFolder", u"CF_KxMoskerComp", u"CF_KxMoskerCompStep",
    u"HTML Format",      u"CF_Service",    u"CF_Service_Folder", u"FILTER Format",        u"CF_AppEntity",
    u"CF_ChangeFolder",  u"CF_Change",
};

// Read from any thread once the module has started.
std::atomic<UINT> ids[kClipboardFormatCount];

void Register(KxClipboardFormat format) {
  const int index = static_cast<int>(format);
  ids[index] = RegisterClipboardFormatW(kNames[index]);
}

}  // namespace

const char16_t* ClipboardFormatName(KxClipboardFormat format) { return kNames[static_cast<int>(format)]; }

// The value is used as an index unchecked, so it must be one of the enum's entries.
UINT ClipboardFormatId(KxClipboardFormat format) { return ids[static_cast<int>(format)]; }

void RegisterClipboardUnitFormats() {
  for (int i = 0; i < kClipboardFormatCount; ++i) {
    const auto format = static_cast<KxClipboardFormat>(i);
    if (format != KxClipboardFormat::Service && format != KxClipboardFormat::ServiceFolder) Register(format);
  }
}

void RegisterEntityUtilityFormats() {
  // Relies on the enum order: Test to Html are the values 0 to 10.
  for (int i = 0; i <= static_cast<int>(KxClipboardFormat::Html); ++i) Register(static_cast<KxClipboardFormat>(i));
  Register(KxClipboardFormat::Filter);
  Register(KxClipboardFormat::Service);
  Register(KxClipboardFormat::ServiceFolder);
}

void ForgetClipboardFormats() {
  for (auto& id : ids) id = 0;
}
