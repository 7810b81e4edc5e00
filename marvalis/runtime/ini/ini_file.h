// CIniFile: the sections and keys of an INI-style file, held in memory. The client configuration
// is loaded into one of these; parts of the object model read their keys from it and may set
// values in it, which are never written back to the file.
#pragma once

#include <map>

#include "runtime/strings/cbstr.h"

class CIniFile {
 public:
  // Keys and section names compare without regard to case (lstrcmpiW order). A name keeps the
  // spelling under which it was first stored.
  typedef std::map<CBstr, CBstr, CBstrLessNoCase> KeyMap;
  typedef std::map<CBstr, KeyMap, CBstrLessNoCase> SectionMap;

  CIniFile() = default;
  virtual ~CIniFile();

  // Reads the file into the maps: a section met in the file replaces the keys stored under its
  // name, other sections stay. After reading, the current section is the last one the file
  // opened. False when the file cannot be opened; the object is then unchanged.
  [[nodiscard]] bool Load(const WCHAR* path);

  // The value, or an empty text when the section or key does not exist; nothing is added.
  CBstr GetValue(const WCHAR* section, const WCHAR* key) const;
  // The same in the current section.
  CBstr GetValue(const WCHAR* key) const;

  bool HasSection(const WCHAR* name) const;

  // The key map of the section, created empty when missing; Section(name)[key] reads or
  // replaces a value, creating the key empty when missing.
  KeyMap& Section(const WCHAR* name);

  // Every section, by the spelling under which it was first stored.
  const SectionMap& GetSections() const { return sections_; }

 private:
  CBstr path_;
  CBstr currentSection_;
  SectionMap sections_;
};
