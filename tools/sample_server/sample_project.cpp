/*
 * Holds a fixed list of projects and writes it, together with a small value list, as record text.
 * Domains are not stored on their own: they are derived from the projects' domain names. Lookups
 * ignore case but return the stored spelling, which the callers then use in their answers. The
 * record functions are free functions that work only on their arguments or on fixed data.
 */
#include "sample_project.h"

#include "support/server/field_record.h"
#include "support/server/http_head.h"

namespace kxsample {

// Projects of one domain must stand next to each other, because DomainNames compares a name only
// with the one before it. Here DEFAULT, DEFAULT, TEMPLATES gives two domains; a DEFAULT project
// added at the end would list that domain twice.
SampleSite::SampleSite()
    : projects_{
          {"7C1A2E40-5B1D-4C6E-9E0A-1D2B3C4D5E01", "DEFAULT", "Demo", "STANDARD", false,
           "A small project for the example client"},
          {"7C1A2E40-5B1D-4C6E-9E0A-1D2B3C4D5E02", "DEFAULT", "Sandbox", "STANDARD", false,
           "A second project to try things in"},
          {"7C1A2E40-5B1D-4C6E-9E0A-1D2B3C4D5E03", "TEMPLATES", "Starter", "TEMPLATE", true,
           "The template new projects start from"},
      } {}

std::vector<std::string> SampleSite::DomainNames() const {
  std::vector<std::string> names;
  for (const SampleProject& project : projects_) {
    if (names.empty() || names.back() != project.domainName) names.push_back(project.domainName);
  }
  return names;
}

// The empty result can mean "not found" because no project here has an empty domain name.
std::string SampleSite::FindDomain(std::string_view domainName) const {
  for (const std::string& name : DomainNames()) {
    if (kxtest::EqualsNoCase(name, domainName)) return name;
  }
  return {};
}

// The pointer leads into projects_, which no method changes after construction, so it stays valid
// as long as the site does.
const SampleProject* SampleSite::FindProject(std::string_view domainName, std::string_view projectName) const {
  for (const SampleProject& project : projects_) {
    if (kxtest::EqualsNoCase(project.domainName, domainName) && kxtest::EqualsNoCase(project.name, projectName))
      return &project;
  }
  return nullptr;
}

// An unknown domain gives an empty list, so a caller that must tell the difference asks FindDomain
// first.
std::vector<std::string> SampleSite::ProjectNames(std::string_view domainName) const {
  std::vector<std::string> names;
  for (const SampleProject& project : projects_) {
    if (kxtest::EqualsNoCase(project.domainName, domainName)) names.push_back(project.name);
  }
  return names;
}

namespace {

// The values sit in a record of their own, whose text becomes the FIELDS item of the outer record.
std::string ListNodeRecord(const std::string& id, const std::string& father, const std::string& name,
                           const std::string& order) {
  return kxtest::WriteFieldRecord({{"ID", id},
                                   {"FIELDS", kxtest::WriteFieldRecord({{"LS_FATHER_ID", father},
                                                                        {"LS_NAME", name},
                                                                        {"LS_SYSTEM", "A"},
                                                                        {"LS_VIEW_ORDER", order},
                                                                        {"IS_TEMPLATE", "N"}})}});
}

}  // namespace

std::string ListsSectionRecord() {
  // The first record maps each column name to itself and carries no ID. The root 1000 follows
  // without an LS_FATHER_ID, then its two children, which name 1000 as their father.
  const std::string nodes =
      kxtest::WriteFieldRecord({{"LS_NAME", "LS_NAME"}, {"LS_SYSTEM", "LS_SYSTEM"}, {"LS_FATHER_ID", "LS_FATHER_ID"},
                                {"LS_VIEW_ORDER", "LS_VIEW_ORDER"}, {"IS_TEMPLATE", "IS_TEMPLATE"},
                                {"HIDE_IN_CUST", "HIDE_IN_CUST"}}) +
      kxtest::WriteFieldRecord({{"ID", "1000"},
                                {"FIELDS", kxtest::WriteFieldRecord({{"LS_NAME", "Priority"},
                                                                     {"LS_SYSTEM", "R"},
                                                                     {"LS_VIEW_ORDER", ""},
                                                                     {"IS_TEMPLATE", "N"},
                                                                     {"HIDE_IN_CUST", "N"}})}}) +
      ListNodeRecord("1001", "1000", "High", "1") + ListNodeRecord("1002", "1000", "Low", "2");
  return kxtest::WriteFieldRecord(
      {{"DIGEST", "lists-1"}, {"DATA", kxtest::WriteFieldRecord({{"Name", "Priority"}, {"Nodes", nodes}})}});
}

std::string NameListRecord(const std::vector<std::string>& names) {
  kxtest::FieldItems items;
  // The size is read before the item is added, so the numbering starts at 0: DEFAULT and TEMPLATES
  // become "0" and "1".
  for (const std::string& name : names) items.emplace_back(std::to_string(items.size()), name);
  return kxtest::WriteFieldRecord(items);
}

// An empty list gives an empty string. ConnectProject passes a list of one to describe just the
// connected project.
std::string ProjectDescriptorRecords(const std::vector<SampleProject>& projects) {
  std::string text;
  for (const SampleProject& project : projects) {
    text += kxtest::WriteFieldRecord({{"PROJECT_UID", project.uid},
                                      {"DOMAIN_NAME", project.domainName},
                                      {"PROJECT_NAME", project.name},
                                      {"PROJECT_TYPE", project.type},
                                      {"IS_TEMPLATE", project.isTemplate ? "Y" : "N"},
                                      {"PR_IS_UNICODE", "Y"},
                                      {"CAN_LOGIN", "Y"}});
  }
  return text;
}

// Unlike the descriptor, this record carries the description and leaves out the Y/N items.
std::string ProjectPropertiesRecord(const SampleProject& project) {
  return kxtest::WriteFieldRecord({{"PROJECT_UID", project.uid},
                                   {"DOMAIN_NAME", project.domainName},
                                   {"PROJECT_NAME", project.name},
                                   {"PROJECT_TYPE", project.type},
                                   {"DESCRIPTION", project.description}});
}

}  // namespace kxsample
