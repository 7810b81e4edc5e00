// The fixture of the system-fields tests: a logged-in server link whose project carries a subject
// root id, the object-type registry, the doubles of the Fields section, the provider and the
// roots installed, and helpers to build the object and register handlers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/project_extensions.h"
#include "connection/project_map_steps.h"
#include "connection/remapi_context.h"
#include "kx/codepage.h"
#include "kx/com/comptr.h"
#include "metadata/object_type_manager.h"
#include "metadata/system_fields.h"
#include "runtime/constants/project_map.h"
#include "runtime/records/cfrec.h"
#include "support/com_text.h"
#include "support/error_text.h"
#include "support/logged_in_server_link.h"
#include "support/marvalis/system_fields_doubles.h"
#include "support/string_text.h"

namespace sf_test {

// The project's subject root id ("SubjectId" of its session record).
constexpr LONG kSubjectId = 2345;

using kxtest::Text;

// For traces.
inline std::string Narrow(const std::u16string& text) { return KxToUtf8(text); }

inline std::vector<std::u16string> Texts(const CBstrList& names) {
  std::vector<std::u16string> texts;
  for (const CBstr& name : names) texts.push_back(Text(name));
  return texts;
}

using kxtest::TakeErrorDescription;

// A selection text of records, each a list of (column, value) conditions.
inline CBstr Selection(const std::vector<std::vector<std::pair<std::u16string, std::u16string>>>& records) {
  CFRec out;
  for (const auto& record : records) {
    for (const auto& [column, value] : record) out.AddItem(column.c_str(), value.c_str());
    out.WriteRecord();
  }
  return CBstr(out.Buffer());
}

class SystemFieldsTest : public kxtest::LoggedInServerLinkTest {
 protected:
  void SetUp() override {
    kxtest::LoggedInServerLinkTest::SetUp();
    if (HasFatalFailure()) return;
    // The fixture's project entry again, from a session record that names the subject root.
    const CBstr key(serverLink_.ProjectKey().c_str());
    EnterCriticalSection(&ProjectMap_CS);
    Global::LeaveProjectMap(key, 0);
    LeaveCriticalSection(&ProjectMap_CS);
    CFRec session;
    session.AddItem(u"SubjectId", CBstr(static_cast<int>(kSubjectId)));
    ASSERT_EQ(Global::EnterProjectMap(key, session.GetRecordString(), false), S_OK);
    Global::CreateObjectTypeManager();
    sf_doubles::Install();
  }
  void TearDown() override {
    // The object keeps a copy of the link, which must be gone before the transport closes.
    fields_ = nullptr;
    sf_doubles::Uninstall();
    kxtest::LoggedInServerLinkTest::TearDown();
  }

  // The object over the current section; a construction failure is a test failure.
  CComPtr<CSystemFields> Build() {
    try {
      CComPtr<CSystemFields> fields;
      fields.Attach(new CSystemFields(ServerLink()));
      return fields;
    } catch (const _com_error& error) {
      ADD_FAILURE() << "building failed: 0x" << std::hex << static_cast<unsigned>(error.Error());
      return nullptr;
    }
  }
  // The HRESULT a construction raises (S_OK when it builds), with its description.
  HRESULT BuildFails(std::u16string* description = nullptr) {
    try {
      CComPtr<CSystemFields> fields;
      fields.Attach(new CSystemFields(ServerLink()));
    } catch (const _com_error& error) {
      if (description) *description = Text(CBstr(static_cast<const WCHAR*>(error.Description())));
      return error.Error();
    }
    return S_OK;
  }

  // Files the handler under the tables in the link's extension registry, marked loaded.
  void Register(sf_doubles::HandlerDouble* handler, const std::vector<CBstr>& tables) {
    CProjectExtensions& registry = ServerLink().Context()->EnsureExtensions();
    registry.AddSystemFieldsExtension(handler, tables);
    registry.SetLoaded(true);
  }

  // The object a test works with; released before the link closes.
  CComPtr<CSystemFields> fields_;
};

}  // namespace sf_test
