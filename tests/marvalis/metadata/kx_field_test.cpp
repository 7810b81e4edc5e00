// The field object: its name, type and property object, how it is made for a link, and the value
// check it passes on.
#include <gtest/gtest.h>

#include "KxAPIOLELib_fwd.h"
#include "connection/remapi_context.h"
#include "connection/server_link.h"
#include "connection/user_session.h"
#include "field_objects_fixture.h"
#include "metadata/field_object.h"
#include "support/com_text.h"

namespace fieldtest {
namespace {

const HRESULT kNotConnected = KX_HR(0x800403FD);        // 1021
const HRESULT kInvalidProjectData = KX_HR(0x80041392);  // 5010

class KxFieldTest : public FieldObjectsTest {
 protected:
  Definitions Fields() const override {
    return {{{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_SUMMARY"}, {u"SF_USER_LABEL", u"Summary"}}};
  }
};

TEST_F(KxFieldTest, NameIsTrimmedAndTypeAndPropertyAreThoseItWasMadeWith) {
  CComPtr<IKxField> field;
  ASSERT_EQ(Global::CreateFieldObject(nullptr, ServerLink(), u" \tBG_SUMMARY  ", 8, false, &field), S_OK);
  kxtest::OutBstr name;
  LONG type = -1;
  ASSERT_EQ(field->get_Name(&name), S_OK);
  ASSERT_EQ(field->get_Type(&type), S_OK);
  EXPECT_EQ(name.Text(), u"BG_SUMMARY");
  EXPECT_EQ(type, 8);

  CComPtr<IDispatch> object;
  ASSERT_EQ(field->get_Property(&object), S_OK);
  CComPtr<IFieldProperty> property;
  ASSERT_EQ(object->QueryInterface(KxIidOf<IFieldProperty>(), reinterpret_cast<void**>(&property)), S_OK);
  kxtest::OutBstr label;
  ASSERT_EQ(property->get_UserLabel(&label), S_OK);
  EXPECT_EQ(label.Text(), u"Summary");
  CComPtr<IDispatch> again;
  ASSERT_EQ(field->get_Property(&again), S_OK);
  EXPECT_EQ(again.get(), object.get()) << "one property object per field object";
}

TEST_F(KxFieldTest, MakingRefusesALinkWithoutAConnectedProject) {
  CComPtr<IKxField> field;
  EXPECT_EQ(Global::CreateFieldObject(nullptr, ServerLink(), u"BG_SUMMARY", 3, false, nullptr), E_POINTER);
  EXPECT_EQ(Global::CreateFieldObject(nullptr, ServerLink(), nullptr, 3, false, &field), E_POINTER);

  EXPECT_EQ(Global::CreateFieldObject(nullptr, CRemApiLinkXPtr(), u"BG_SUMMARY", 3, false, &field), kNotConnected);
  EXPECT_EQ(field, nullptr);
  EXPECT_EQ(TakeErrorDescription(), u"Project is not connected.");

  // A session of a project the process has not entered in its project map.
  CRemApiLinkXPtr other = SecondLink(link_, 0, u"1");
  kxtest::ServerLinkOptions elsewhere;
  elsewhere.project = u"Elsewhere";
  // The second link's session names the fixture's project; replace it by one of another project.
  other.Context()->SetUserSession(new CKxUserSession(other.LoginInfo(), u"9", elsewhere.serverHost.c_str(),
                                                     elsewhere.domain.c_str(), elsewhere.project.c_str(),
                                                     u"demo_db", u"1", u"", false, u""));
  EXPECT_EQ(Global::CreateFieldObject(nullptr, other, u"BG_SUMMARY", 3, false, &field), kInvalidProjectData);
  EXPECT_EQ(field, nullptr);
  EXPECT_EQ(TakeErrorDescription(), u"Invalid project data pointer.");
}

TEST_F(KxFieldTest, APropertyOutlivingItsProjectFailsInsteadOfReadingFreedDefinitions) {
  CRemApiLinkXPtr link = SecondLink(link_, 0, u"1");
  CComPtr<IKxField> field;
  ASSERT_EQ(Global::CreateFieldObject(nullptr, link, u"BG_SUMMARY", 3, false, &field), S_OK);
  CComPtr<IDispatch> object;
  ASSERT_EQ(field->get_Property(&object), S_OK);
  CComPtr<IFieldProperty> property;
  ASSERT_EQ(object->QueryInterface(KxIidOf<IFieldProperty>(), reinterpret_cast<void**>(&property)), S_OK);
  link.ReleaseUserSession();  // the field's copy shares the context: its project is gone too
  kxtest::OutBstr label;
  EXPECT_EQ(property->get_UserLabel(&label), kNotConnected);
  EXPECT_EQ(label.Text(kxtest::kNull), u"<null>");
}

TEST_F(KxFieldTest, AValueCheckThatIsNotAvailableIsNeverReportedAsValid) {
  CComPtr<IKxField> field = Field(u"BG_SUMMARY", false);
  ASSERT_NE(field, nullptr);
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = 1;
  EXPECT_EQ(field->IsValidValue(value, nullptr), E_NOTIMPL);
  EXPECT_EQ(TakeErrorDescription(), u"Field value checks are not available.");
}

TEST_F(KxFieldTest, ErrorInformationIsKeptForIKxFieldOnly) {
  CComPtr<IKxField> field = Field(u"BG_SUMMARY", false);
  ASSERT_NE(field, nullptr);
  CComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(field->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(KxIidOf<IKxField>()), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(KxIidOf<IFieldProperty>()), S_FALSE);
  EXPECT_EQ(field->get_Name(nullptr), E_POINTER);
  EXPECT_EQ(field->get_Type(nullptr), E_POINTER);
  EXPECT_EQ(field->get_Property(nullptr), E_POINTER);
}

}  // namespace
}  // namespace fieldtest
