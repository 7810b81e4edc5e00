/*
 * Collects untranslated texts in one process-wide, locked set and can write them to a log file.
 * The recording, listing and clearing functions each take the lock for themselves;
 * SaveUntranslatedTexts works on a copy, so no lock is held during registry and file access.
 */
#include "translate/untranslated_texts.h"

#include <fstream>
#include <mutex>
#include <set>

#include "files/file_methods.h"
#include "kx/clock.h"
#include "kx/codepage.h"
#include "kx/files.h"
#include "kx/format.h"
#include "settings/kx_registry.h"
#include "translate/language_settings.h"

namespace {

struct Record {
  std::mutex lock;
  // The transparent comparison lets a string view be looked up without building a string first.
  std::set<std::u16string, std::less<>> texts;
};

Record& TheRecord() {
  static auto* record = new Record;
  return *record;
}

bool DictionaryDebugWanted() {
  // A registry error counts as "not wanted", so it cannot disturb the module's end.
  try {
    TKxRegistry registry(KEY_READ);
    if (!registry.OpenKey(kGeneralKey, false)) return false;
    return registry.ValueExists(u"DicDebug") && registry.ReadInteger(u"DicDebug") == 1;
  } catch (...) {
    return false;
  }
}

}  // namespace

void RecordUntranslatedText(std::u16string_view text) {
  Record& record = TheRecord();
  std::lock_guard guard(record.lock);
  if (record.texts.find(text) == record.texts.end()) record.texts.emplace(text);
}

StringList UntranslatedTexts() {
  Record& record = TheRecord();
  std::lock_guard guard(record.lock);
  return StringList(record.texts.begin(), record.texts.end());
}

void ClearUntranslatedTexts() {
  Record& record = TheRecord();
  std::lock_guard guard(record.lock);
  record.texts.clear();
}

std::u16string UntranslatedTextsFileName(const SYSTEMTIME& now) {
  // Minute comes before hour: at 14:07 the digits end in "714".
  return GetTempDir() + KxFormat(u"DictLog%d%d%d%d%d.txt", int(now.wDay), int(now.wMonth), int(now.wYear),
                                 int(now.wMinute), int(now.wHour));
}

void SaveUntranslatedTexts() {
  const StringList texts = UntranslatedTexts();
  // Emptied before the tests below, so the early return leaves no texts behind either.
  ClearUntranslatedTexts();
  if (texts.empty() || !DictionaryDebugWanted()) return;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // Binary mode keeps the CR LF written below exactly as it is.
  std::ofstream file(KxHostPath(UntranslatedTextsFileName(now).c_str()), std::ios::binary | std::ios::trunc);
  for (const std::u16string& text : texts) file << KxToUtf8(text) << "\r\n";
}
