// The fixture of the field-object and extension-service tests: the logged-in server link of one
// project whose Fields section is a small table of definitions given by the test, with the
// system fields, the extension service provider and the plain lists installed as the module
// installs them.
//
//   class LabelTest : public fieldtest::FieldObjectsTest {
//     fieldtest::Definitions Fields() const override { return {{{u"SF_TABLE_NAME", u"TEST"}, ...}}; }
//   };
//   CComPtr<IFieldProperty7> property = Property(u"TS_NAME", true);
#pragma once

#include <map>
#include <string>
#include <vector>

#include "connection/extension_provider_maker.h"
#include "connection/server_link.h"
#include "connection/system_fields_maker.h"
#include "kx/com/comptr.h"
#include "metadata/field_definitions_source.h"
#include "metadata_field_objects.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/error_text.h"
#include "support/logged_in_server_link.h"
#include "support/seam_guard.h"

namespace fieldtest {

// One field definition: column name (SF_...) to value; an absent column reads as empty. Every
// definition names its SF_TABLE_NAME and SF_COLUMN_NAME.
typedef std::map<std::u16string, std::u16string> Definition;
typedef std::vector<Definition> Definitions;

// The definition of a table's numeric system id column, as a factory's rows need it.
inline Definition IdColumn(const std::u16string& table, const std::u16string& column) {
  return {{u"SF_TABLE_NAME", table}, {u"SF_COLUMN_NAME", column}, {u"SF_COLUMN_TYPE", u"number"},
          {u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}};
}

class FieldObjectsTest : public kxtest::LoggedInServerLinkTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The project's Fields section, in its order.
  virtual Definitions Fields() const = 0;

  // A field object made as a field list makes it, through the fixture's link.
  CComPtr<IKxField> Field(const std::u16string& name, bool relatedFields, LONG dataType = 3);
  // The field object's property object.
  CComPtr<IFieldProperty7> Property(const std::u16string& name, bool relatedFields);

  // The makers installed for the test, the derived fixtures' too; put back after it.
  kxtest::SeamGuards seams_;
};

using kxtest::TakeErrorDescription;

// A server link over the fixture's transport with a context of its own, holding a login info of
// the kind given (0 ordinary, 1 or 2 a system user's) and a user session of the fixture's project
// with the group mask given. The connection, when given, is the context's.
CRemApiLinkXPtr SecondLink(kxtest::LoggedInLink& transport, LONG loginKind, const std::u16string& group,
                           ILinkConnection* connection = nullptr);

}  // namespace fieldtest
