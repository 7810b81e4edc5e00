/*
 * Turns the session record into typed members. One table pairs item names with text members; the
 * constructor walks it, then reads the flags and the number, which need their own conversions. The
 * class has no setters, so a changed session record needs a new object.
 */
#include "connection/project_settings.h"

#include "kx/text.h"
#include "runtime/auxiliary/path_helpers.h"
#include "runtime/records/cfrec.h"

// Ties an item name to the member that receives its value. Being nested, the struct may point at
// private members.
struct CProjectSettings::TextItem {
  const WCHAR* name;
  CBstr CProjectSettings::*member;
  bool path;  // one trailing backslash removed
};

// A new text setting needs a member, an accessor and a row here; without the row the member stays
// empty. Row order does not matter, since each row fills a different member.
const CProjectSettings::TextItem CProjectSettings::kTextItems[] = {
    {u"DBName", &CProjectSettings::dbName_, false},
    {u"DBType", &CProjectSettings::dbType_, false},
    {u"DBPath", &CProjectSettings::dbPath_, true},
    {u"SharedDBPath", &CProjectSettings::sharedDBPath_, true},
    {u"BinDir", &CProjectSettings::binDir_, true},
    {u"SharedBinDir", &CProjectSettings::sharedBinDir_, true},
    {u"TestRepository", &CProjectSettings::testRepository_, true},
    {u"ResourceRepository", &CProjectSettings::resourceRepository_, true},
    {u"ResultRepository", &CProjectSettings::resultRepository_, false},
    {u"BaselineRepository", &CProjectSettings::baselineRepository_, true},
    {u"HistRepository", &CProjectSettings::histRepository_, true},
    {u"CheckoutRepository", &CProjectSettings::checkoutRepository_, true},
    {u"ViewsRepository", &CProjectSettings::viewsRepository_, true},
    {u"VcsDbRepository", &CProjectSettings::vcsDbRepository_, true},
    {u"SharedTestRepository", &CProjectSettings::sharedTestRepository_, true},
    {u"SharedKxRepository", &CProjectSettings::sharedKxRepository_, true},
    {u"SharedCheckoutRepository", &CProjectSettings::sharedCheckoutRepository_, true},
    {u"SharedViewsRepository", &CProjectSettings::sharedViewsRepository_, true},
    {u"SharedVcsDbRepository", &CProjectSettings::sharedVcsDbRepository_, true},
    {u"AttachmentRepository", &CProjectSettings::attachmentRepository_, true},
    {u"SharedAttachmentRepository", &CProjectSettings::sharedAttachmentRepository_, true},
    {u"CommonCFGPath", &CProjectSettings::commonCFGPath_, false},
    {u"DefaultCFGPath", &CProjectSettings::defaultCFGPath_, false},
    {u"ExtendedUDFSupport", &CProjectSettings::extendedUDFSupport_, false},
    {u"DATACONST", &CProjectSettings::dataConst_, false},
    {u"VMRepository", &CProjectSettings::vmRepository_, false},
    {u"TypesUnderVcs", &CProjectSettings::typesUnderVcs_, false},
    {u"ResourceTypesNotUnderVcs", &CProjectSettings::resourceTypesNotUnderVcs_, false},
    {u"ComponentRepository", &CProjectSettings::componentRepository_, true},
    {u"StylesheetRepository", &CProjectSettings::stylesheetRepository_, true},
    {u"OTHER_DIR", &CProjectSettings::otherDir_, false},
    {u"OTHER_SHARE_DIR", &CProjectSettings::otherShareDir_, false},
};

namespace {

// The whole text must be "Y" or "y"; "Yes" or "1" counts as no.
bool IsYes(const WCHAR* text) { return lstrcmpiW(text, u"Y") == 0; }

}  // namespace

CProjectSettings::CProjectSettings(const CBstr& sessionRecordText) {
  CFRec record(sessionRecordText);
  record.ReadRecord();
  for (const TextItem& item : kTextItems) {
    CBstr& text = this->*item.member;
    text = record.GetValue(item.name);
    // "D:\db\" becomes "D:\db", so that path builders can add their own separator without doubling
    // it.
    if (item.path) RemoveTrailingBackslash(text);
  }
  repositoryInDB_ = IsYes(record.GetValue(u"RepositoryInDB"));
  vcs_ = IsYes(record.GetValue(u"VCS"));
  // Presence alone sets the flag; an item with the value "N" sets it too.
  skipDirPerm_ = record.IsAttribute(u"SKIP_DIR_PERM");
  // _wtol reads leading digits: "12x" gives 12, and a text that starts with no number gives 0.
  subjectId_ = _wtol(record.GetValue(u"SubjectId"));
}
