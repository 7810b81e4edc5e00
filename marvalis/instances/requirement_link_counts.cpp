/*
 * Walks the records of a link reply and tells the project data's subscribers each requirement's
 * new link count, stopping at the first negative answer.
 */
#include "instances/requirement_link_counts.h"

#include "connection/project_data.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/records/cfrec.h"

namespace {

constexpr LONG kRequirementType = 7;  // the requirements' entity type code
constexpr LONG kLinkCountEvent = 30;  // a requirement's link count changed

}  // namespace

LONG Global::NotifyRequirementLinkCounts(const WCHAR* moreInfo, const CBstr& domain, const CBstr& project,
                                         CProjectData& projectData, const CRemApiLinkXPtr& link) {
  if (!moreInfo || !*moreInfo) return 0;
  LONG result = 0;
  CFRec requirements(moreInfo);
  while (requirements.ReadRecord() == 1) {
    if (!requirements.IsAttribute(u"REQID")) continue;
    const CExtensibleID requirement(domain, project, requirements.GetLongValue(u"REQID"), CBstr(u"REQ"));
    const WCHAR* count = requirements.GetValue(u"LINK_COUNT");
    // A record without LINK_COUNT still notifies, with an empty text.
    CBstr text(count ? count : u"");
    // A fresh copy for each record, because the call gets a non-const pointer to it.
    CRemApiLinkXPtr context = link;
    result = projectData.NotifySubscribers(kRequirementType, requirement.ToString(), kLinkCountEvent, text, &context);
    // Answers 1, then -5 return -5, and a third record is not told.
    if (result < 0) return result;
  }
  return result;
}
