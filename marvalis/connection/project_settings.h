// The settings of a connected project, read once from the "Session" record of the project-connect
// reply and never changed: database names, the server-side repository folders, the version-control
// flags and the project parameters' record (DATACONST). A missing item reads as the empty text, 0
// or false. The twenty folder items lose one trailing backslash; "ResultRepository", "OTHER_DIR"
// and "OTHER_SHARE_DIR" keep theirs.
#pragma once

#include "runtime/strings/cbstr.h"

// CProjectData keeps one of these as settings_ and builds its paths from it. GetDirectoryPath and
// GetSharedPath reach the folders through pointers to the accessors, so a folder accessor must
// stay a const method without parameters that returns const CBstr&.
class CProjectSettings {
 public:
  // The text is parsed here and not kept; explicit stops a plain text from turning into settings
  // unnoticed.
  explicit CProjectSettings(const CBstr& sessionRecordText);

  // The text accessors return references into this object, so a caller that may outlive it must
  // copy the text.
  const CBstr& DBName() const { return dbName_; }
  const CBstr& DBType() const { return dbType_; }
  bool RepositoryInDB() const { return repositoryInDB_; }
  const CBstr& DBPath() const { return dbPath_; }
  const CBstr& SharedDBPath() const { return sharedDBPath_; }
  const CBstr& BinDir() const { return binDir_; }
  const CBstr& SharedBinDir() const { return sharedBinDir_; }
  const CBstr& TestRepository() const { return testRepository_; }
  // Directory kind 256; it has no shared counterpart and so no row in the table of GetSharedPath.
  const CBstr& ResourceRepository() const { return resourceRepository_; }
  const CBstr& ResultRepository() const { return resultRepository_; }
  // Root of the paths built from baseline numbers, as HistRepository is for versioned ids.
  const CBstr& BaselineRepository() const { return baselineRepository_; }
  const CBstr& HistRepository() const { return histRepository_; }
  const CBstr& CheckoutRepository() const { return checkoutRepository_; }
  const CBstr& ViewsRepository() const { return viewsRepository_; }
  const CBstr& VcsDbRepository() const { return vcsDbRepository_; }
  const CBstr& SharedTestRepository() const { return sharedTestRepository_; }
  // Stands without a local counterpart; directory kinds 64 and 192 both answer with it.
  const CBstr& SharedKxRepository() const { return sharedKxRepository_; }
  const CBstr& SharedCheckoutRepository() const { return sharedCheckoutRepository_; }
  const CBstr& SharedViewsRepository() const { return sharedViewsRepository_; }
  const CBstr& SharedVcsDbRepository() const { return sharedVcsDbRepository_; }
  const CBstr& AttachmentRepository() const { return attachmentRepository_; }
  const CBstr& SharedAttachmentRepository() const { return sharedAttachmentRepository_; }
  const CBstr& CommonCFGPath() const { return commonCFGPath_; }
  const CBstr& DefaultCFGPath() const { return defaultCFGPath_; }
  // 0 can mean a missing item as well as a sent 0.
  LONG SubjectId() const { return subjectId_; }
  const CBstr& ExtendedUDFSupport() const { return extendedUDFSupport_; }
  // Itself the text of a record, kept unparsed here; CProjectProperties reads the parameters out
  // of such a text.
  const CBstr& DATACONST() const { return dataConst_; }
  const CBstr& VMRepository() const { return vmRepository_; }
  bool VCS() const { return vcs_; }
  const CBstr& TypesUnderVcs() const { return typesUnderVcs_; }
  const CBstr& ResourceTypesNotUnderVcs() const { return resourceTypesNotUnderVcs_; }
  const CBstr& ComponentRepository() const { return componentRepository_; }
  const CBstr& StylesheetRepository() const { return stylesheetRepository_; }
  // Tells whether the item was present, whatever its value.
  bool SKIP_DIR_PERM() const { return skipDirPerm_; }
  // GetDirectoryPath gives this folder for kind 4 and its shared one for 132, but GetSharedPath
  // has no row for the pair.
  const CBstr& OTHER_DIR() const { return otherDir_; }
  const CBstr& OTHER_SHARE_DIR() const { return otherShareDir_; }

 private:
  // Only declared here and completed in the source file, so item names can change without touching
  // this header.
  struct TextItem;
  static const TextItem kTextItems[];

  // Declaration order carries no meaning: the members start empty, 0 or false, and the
  // constructor's body assigns them afterwards.
  CBstr dbName_;
  CBstr dbType_;
  bool repositoryInDB_ = false;
  CBstr dbPath_;
  CBstr sharedDBPath_;
  CBstr binDir_;
  CBstr sharedBinDir_;
  CBstr testRepository_;
  CBstr resourceRepository_;
  CBstr resultRepository_;
  CBstr baselineRepository_;
  CBstr histRepository_;
  CBstr checkoutRepository_;
  CBstr viewsRepository_;
  CBstr vcsDbRepository_;
  CBstr sharedTestRepository_;
  CBstr sharedKxRepository_;
  CBstr sharedCheckoutRepository_;
  CBstr sharedViewsRepository_;
  CBstr sharedVcsDbRepository_;
  CBstr attachmentRepository_;
  CBstr sharedAttachmentRepository_;
  CBstr commonCFGPath_;
  CBstr defaultCFGPath_;
  LONG subjectId_ = 0;
  CBstr extendedUDFSupport_;
  CBstr dataConst_;
  CBstr vmRepository_;
  bool vcs_ = false;
  CBstr typesUnderVcs_;
  CBstr resourceTypesNotUnderVcs_;
  CBstr componentRepository_;
  CBstr stylesheetRepository_;
  bool skipDirPerm_ = false;
  CBstr otherDir_;
  CBstr otherShareDir_;
};
