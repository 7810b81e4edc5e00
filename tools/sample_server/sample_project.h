// The sample server's small in-memory site: two domains with their projects, and the answer
// records built from them (name lists, project descriptors, project properties).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kxsample {

struct SampleProject {
  std::string uid;
  std::string domainName;
  std::string name;
  std::string type;
  bool isTemplate = false;
  std::string description;
};

class SampleSite {
 public:
  SampleSite();

  // Domain names in order, "TEMPLATES" among them (clients leave it out of their lists).
  std::vector<std::string> DomainNames() const;
  // The domain's name as stored, matched without regard to case; empty when there is none.
  std::string FindDomain(std::string_view domainName) const;
  // Names matched without regard to case; null when there is no such project.
  const SampleProject* FindProject(std::string_view domainName, std::string_view projectName) const;
  std::vector<std::string> ProjectNames(std::string_view domainName) const;
  const std::vector<SampleProject>& Projects() const { return projects_; }

 private:
  std::vector<SampleProject> projects_;
};

// A record whose items "0", "1", ... hold the names in order.
std::string NameListRecord(const std::vector<std::string>& names);
// One record per project with its seven descriptor items, written one after the other.
std::string ProjectDescriptorRecords(const std::vector<SampleProject>& projects);
// The project's parameters as one record of name: value items.
std::string ProjectPropertiesRecord(const SampleProject& project);
// The project's value lists as the customization's "Lists" section text: the list "Priority"
// (root 1000) with "High" (1001) and "Low" (1002).
std::string ListsSectionRecord();

}  // namespace kxsample
