// Windows path texts split into their server or drive, whether they start at a root, how many
// levels they climb above their start, and their components, in a normalised form:
//
//   C:\Temp\..\Data\.\a.txt   drive C, kind 6, text "Data\a.txt\", full text "C:\Data\a.txt\"
//   \\srv\share\dir           server "srv\share", kind 10, text "dir\", root length 12
//   ..\..\x                   kind 1, two up-levels, text "..\..\x\"
//
// Only the backslash separates components; "." is dropped and ".." removes the component before
// it (or, in a relative path with nothing left to remove, climbs one level; above a root it is
// ignored). Every component, a file name included, is followed by a backslash in the text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kx/types.h"

namespace NAuxiliary {

// Kind bits of a path. Only 1, 2, 5 (drive, no root backslash), 6 and 10 occur.
constexpr uint32_t PATH_RELATIVE = 0x1;  // does not start at a root
constexpr uint32_t PATH_ROOTED = 0x2;    // starts at a root backslash
constexpr uint32_t PATH_DRIVE = 0x4;     // has a drive letter
constexpr uint32_t PATH_SERVER = 0x8;    // has a server (UNC name)

class IAbsoluteFilePath {
 public:
  virtual ~IAbsoluteFilePath() = default;
  // The full text; it ends with a backslash.
  virtual std::u16string GetString() const = 0;
  // How many leading characters of the full text form its root ("C:\", "\\srv\share\").
  virtual int GetRootLength() const = 0;
};

class CFilePath {
 public:
  CFilePath() = default;  // an empty relative path
  explicit CFilePath(const WCHAR* text) { CFilePath::Set(text); }
  CFilePath(const CFilePath& other) = default;
  CFilePath& operator=(const CFilePath& other) = default;
  virtual ~CFilePath() = default;

  virtual void Assign(const CFilePath& other);
  // Parses a text (null: an empty relative path). Throws CServerException (code 161) only for a
  // server or share name that is empty, "." or ".."; the object is then unchanged.
  virtual void Set(const WCHAR* text);

  // "\\" and the server, or the drive and ':', then '\' when rooted, then the text.
  std::u16string GetString() const;
  // 0 for a relative kind (1 and 5), server length + 3, 3 for "C:\", 1 for "\".
  int GetRootLength() const;
  // The part of this path below the folder `base`, compared without regard to case; false when
  // this path is not below it.
  bool GetPathBelow(const CFilePath& base, std::u16string* out) const;

  const std::u16string& GetServer() const { return server_; }
  WCHAR GetDrive() const { return drive_; }
  uint32_t GetKind() const { return kind_; }
  uint32_t GetUpLevels() const { return up_levels_; }
  const std::u16string& GetText() const { return text_; }
  // Entry k: the number of trailing characters of the text taken by the last k components.
  const std::vector<int32_t>& GetTailLengths() const { return tail_lengths_; }
  int GetComponentCount() const { return static_cast<int>(tail_lengths_.size()) - 1; }

  // A plain rooted path (kind 2) is taken as relative from here on, for callers that read
  // "\sub" as "sub" below some base.
  void TreatRootedAsRelative();

 private:
  std::u16string server_;  // "srv" or "srv\share"; empty unless PATH_SERVER
  WCHAR drive_ = 0;        // as written; 0 unless PATH_DRIVE
  uint32_t kind_ = PATH_RELATIVE;
  uint32_t up_levels_ = 0;  // leading ".." of a relative path
  std::u16string text_;     // "..\" per up-level, then each component and a backslash
  std::vector<int32_t> tail_lengths_{0};
};

class CAbsoluteFilePath : public IAbsoluteFilePath, public CFilePath {
 public:
  // Throws CServerException (code 161) for a relative text ("x", "C:x") or a plain rooted one ("\x").
  explicit CAbsoluteFilePath(const WCHAR* text);
  explicit CAbsoluteFilePath(const IAbsoluteFilePath& other);
  CAbsoluteFilePath(const CAbsoluteFilePath& other) = default;
  CAbsoluteFilePath& operator=(const CAbsoluteFilePath& other) = default;

  void Assign(const CFilePath& other) override;
  void Set(const WCHAR* text) override;

  std::u16string GetString() const override { return CFilePath::GetString(); }
  int GetRootLength() const override { return CFilePath::GetRootLength(); }
};

// Reads the server (and share) of a UNC text whose two leading backslashes start at `position`,
// and moves `position` past them. `text` is the whole path, for the error message.
std::u16string GetPathServer(const WCHAR* text, const WCHAR*& position);

}  // namespace NAuxiliary
