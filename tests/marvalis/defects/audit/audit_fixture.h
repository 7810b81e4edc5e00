// The fixture of the audit and history tests: the factory tests' logged-in project with the
// AUDIT_LOG and AUDIT_PROPERTIES fields (the user in the first group), the audit and history makers
// installed as the module installs them, a stored defect 42 as the owner, and helpers over the
// scripted server ("GetAuditInfo", "GetAuditPropertyInfo", "GetHistAuditPropertyInfo",
// "AddAuditEvent", "UpdateAuditEvent", "ClearHistory").
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base_factory_fixture.h"
#include "defects_audit.h"
#include "defects_seams.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "support/link_answers.h"
#include "support/server/field_record.h"

namespace audittest {

using kxtest::FieldItems;

class AuditTest : public factorytest::FactoryTest {
 public:
  // Defect 42's audit factories and history, as its IAuditable and History hand them out.
  CComPtr<IBaseFactory> RecordFactory();
  CComPtr<IBaseFactory> PropertyFactory();
  CComPtr<IHistory2> History();
  // Item 1 of a list the factory fetches for `filter`, after the answer `records` was scripted for
  // `function` ({id, fields} each).
  CComPtr<IDispatch> FetchFirst(IBaseFactory* factory, const char* function,
                                const std::vector<std::pair<LONG, FieldItems>>& records,
                                const char16_t* filter = u"");

  // The request records of a server function's calls (their first record argument), in order.
  std::vector<FieldItems> Requests(const char* function);
  // The names of a record's items, in order.
  static std::vector<std::string> Names(const FieldItems& record);
  // The value of an item, "<absent>" when missing.
  static std::string ValueOf(const FieldItems& record, const std::string& name);
  // The records of a filter text ("[Filter]" followed by field records).
  static std::vector<FieldItems> FilterRecords(const std::string& text);

 protected:
  fieldtest::Definitions Fields() const override;
  kxtest::ServerLinkOptions Options() const override;
  void SetUp() override;
  void TearDown() override;

  kxtest::SimpleKeyEntityData* defect_ = nullptr;
};

}  // namespace audittest
