// The fixture of the requirement tests: the factory tests' logged-in project with REQ fields
// (system RQ_REQ_ID and RQ_REQ_STATUS, user RQ_REQ_NAME and RQ_USER_01, the inactive system field
// RQ_REQ_HIDDEN and the risk-based testing fields), the project's real customization loaded from
// section texts (requirement types "Folder" 1, "Functional" 3 with direct coverage, risk analysis 2
// and the typed fields RQ_REQ_NAME required and RQ_REQ_STATUS not, "Business Model" 4 with
// RQ_USER_01; the risk-based testing section of the customization tests), the module's built
// classes installed and the requirement factory the link makes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base_factory_fixture.h"
#include "customization_root.h"
#include "requirements/req_factory.h"

namespace reqtest {

using kxtest::FieldItems;

// The object model's own codes as HRESULTs.
constexpr HRESULT kInvalidParam = static_cast<HRESULT>(0x800413ECu);    // 5100
constexpr HRESULT kUnexpected = static_cast<HRESULT>(0x80041388u);      // 5000
constexpr HRESULT kDataCorruption = static_cast<HRESULT>(0x8004139Cu);  // 5020

class ReqTest : public factorytest::FactoryTest {
 protected:
  fieldtest::Definitions Fields() const override;
  void SetUp() override;
  void TearDown() override;

  // The factory's ISupportEntityTypes.
  CComPtr<ISupportEntityTypes> EntityTypes();
  // The request record of the n-th call of the server function.
  FieldItems Request(const char* function, size_t n = 0);
  // The customization's texts of the type section.
  static std::u16string TypesSectionText();
  // The risk-based testing fields of a requirement: the three records and the level fields.
  static std::vector<std::u16string> RBTFields();

  CComPtr<IUnknown> hold_;
  CReqFactory* req_ = nullptr;
  CComPtr<ICustomization3> customization_;
};

// A new REQ entity of the fixture's project that knows the risk-based testing fields, as the
// records' owner.
class ReqEntityTest : public ReqTest {
 protected:
  void SetUp() override;
  // The field set through the unchecked setter (a failure is a fatal test failure).
  void Put(const char16_t* field, const std::u16string& text);
  // The field's text; empty for no value.
  std::u16string FieldText(const char16_t* field);

  CKxBaseField* entity_ = nullptr;
  IDispatch* item_ = nullptr;
};

}  // namespace reqtest
