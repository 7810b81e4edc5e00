// The zip writer: the target of a client folder walk (NAuxiliary::ExploreFiles with a
// CFV_BuildForest over it) that turns every folder and file the walk reports into an entry of an
// open archive, in the one format the project repository, the rich content and the component
// snapshots share:
// - one entry per reported folder and file, in walk order; names relative to the base folder,
//   "/" between folders, a folder's name ending in "/", UTF-8 without a byte-order mark, the
//   general-purpose flag word 0 (so the UTF-8 bit is not set);
// - deflate at the library's default level, no extra field, comment or attribute of ours; Zip64
//   on (minizip then writes its Zip64 local fields);
// - the DOS date and time are the item's last-write time in UTC (no zone shift);
// - folder entries have no data.
//
// The caller owns the archive: it opens it with zipOpen (the path as KxHostPath gives it, UTF-8)
// in create mode, runs the walk, closes it with zipClose (a failure mapped by ZipErrorToErrno)
// and reads IsEmpty to learn whether anything was written. Failures are thrown as zip_errors.h
// says; an entry that failed half-way is closed, so the entries before it stay readable.
// One object per walk, on one thread.
#pragma once

#include <string>
#include <vector>

#include "kx/types.h"
#include "runtime/auxiliary/file_explore.h"

struct PathMappingList;

class CZipper : public NAuxiliary::IHFSConstruct {
 public:
  static constexpr DWORD kBufferSize = 0x20000;  // one copy buffer: memory does not grow with file size

  // `mappings` names the stored files (BuildPathMappings); `archive` points to the caller's
  // minizip handle (zipFile). Neither is owned; both must outlive the walk.
  CZipper(std::u16string base_folder, const PathMappingList* mappings, void** archive);

  // ".\" (the walk's start folder) is no folder of the archive; any other name, less one trailing
  // "\", becomes the next level of the entries' names.
  void OpenFolder(const NAuxiliary::CFileInfo& record) override;
  // Leaves the innermost level; nothing when there is none.
  void CloseFolder() override;
  // Writes one entry: a folder as "<levels>/<name>/", a file under its mapped name with the
  // content of "<base>\<levels>\<own name>". A file that cannot be opened throws its error number
  // before any entry is begun, so no empty entry replaces it.
  void AddItem(const NAuxiliary::CFileInfo& record) override;

  // True while no entry has been written.
  bool IsEmpty() const { return empty_; }

  // A minizip writer result as an error number: -1 the C runtime's errno, -102 22, any other
  // failure 1; 0 stays 0.
  static int ZipErrorToErrno(int result);

 private:
  std::u16string FolderPrefix() const;
  void CopyFileData(HANDLE file);

  std::u16string base_folder_;
  const PathMappingList* mappings_;
  void** archive_;
  std::vector<BYTE> buffer_;
  std::vector<std::u16string> folders_;
  bool empty_ = true;
};
