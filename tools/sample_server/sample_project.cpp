#include "sample_project.h"

#include "support/server/field_record.h"
#include "support/server/http_head.h"

namespace kxsample {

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

std::string SampleSite::FindDomain(std::string_view domainName) const {
  for (const std::string& name : DomainNames()) {
    if (kxtest::EqualsNoCase(name, domainName)) return name;
  }
  return {};
}

const SampleProject* SampleSite::FindProject(std::string_view domainName, std::string_view projectName) const {
  for (const SampleProject& project : projects_) {
    if (kxtest::EqualsNoCase(project.domainName, domainName) && kxtest::EqualsNoCase(project.name, projectName))
      return &project;
  }
  return nullptr;
}

std::vector<std::string> SampleSite::ProjectNames(std::string_view domainName) const {
  std::vector<std::string> names;
  for (const SampleProject& project : projects_) {
    if (kxtest::EqualsNoCase(project.domainName, domainName)) names.push_back(project.name);
  }
  return names;
}

std::string NameListRecord(const std::vector<std::string>& names) {
  kxtest::FieldItems items;
  for (const std::string& name : names) items.emplace_back(std::to_string(items.size()), name);
  return kxtest::WriteFieldRecord(items);
}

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

std::string ProjectPropertiesRecord(const SampleProject& project) {
  return kxtest::WriteFieldRecord({{"PROJECT_UID", project.uid},
                                   {"DOMAIN_NAME", project.domainName},
                                   {"PROJECT_NAME", project.name},
                                   {"PROJECT_TYPE", project.type},
                                   {"DESCRIPTION", project.description}});
}

}  // namespace kxsample
