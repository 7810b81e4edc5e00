// The field object: its name, type and property object, how it is made for a link, and the value
// check it passes on.
#include <gtest/gtest.h>

#include "KxAPIOLELib_fwd.h"
#include "connection/project_map_steps.h"
#include "connection/remapi_context.h"
#include "connection/server_link.h"
#include "connection/user_session.h"
#include "support/marvalis/field_objects_fixture.h"
#include "idlgen/not_implemented.h"
#include "metadata/field_object.h"
#include "metadata/object_type_manager.h"
#include "runtime/constants/project_map.h"
#include "support/com_text.h"
#include "support/error_codes.h"
#include "support/fake_object.h"

namespace fieldtest {
namespace {

using kxtest::kNotConnected;
// The low word 0x1392 is 5010. Tests expect this code when the link is connected but its project
// is not in the process's project map, which keeps it apart from kNotConnected.
const HRESULT kInvalidProjectData = KX_HR(0x80041392);  // 5010

class KxFieldTest : public FieldObjectsTest {
 protected:
  // The definition carries no SF_COLUMN_TYPE, so the types 8 and 3 that tests see or pass come
  // from the argument of CreateFieldObject, not from the project.
  Definitions Fields() const override {
    return {{{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_SUMMARY"}, {u"SF_USER_LABEL", u"Summary"}}};
  }
};

TEST_F(KxFieldTest, NameIsTrimmedAndTypeAndPropertyAreThoseItWasMadeWith) {
  CComPtr<IKxField> field;
  // The name is given with a blank and a tab before it and two blanks after it. The label read
  // further down shows that the definition was found under the trimmed name.
  ASSERT_EQ(Global::CreateFieldObject(nullptr, ServerLink(), u" \tBG_SUMMARY  ", 8, false, &field), S_OK);
  kxtest::OutBstr name;
  // Starting at -1 makes a getter that returns S_OK without writing its result show up as a
  // mismatch.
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
  // A null result pointer and a null name are both refused with E_POINTER, although the link
  // itself is usable.
  EXPECT_EQ(Global::CreateFieldObject(nullptr, ServerLink(), u"BG_SUMMARY", 3, false, nullptr), E_POINTER);
  EXPECT_EQ(Global::CreateFieldObject(nullptr, ServerLink(), nullptr, 3, false, &field), E_POINTER);

  // An empty link has no session at all, so this stops at the connection check and never gets as
  // far as the project map.
  EXPECT_EQ(Global::CreateFieldObject(nullptr, CRemApiLinkXPtr(), u"BG_SUMMARY", 3, false, &field), kNotConnected);
  EXPECT_EQ(field, nullptr);
  EXPECT_EQ(TakeErrorDescription(), u"Project is not connected.");

  // A session of a project the process has not entered in its project map.
  CRemApiLinkXPtr other = SecondLink(link_, 0, u"1");
  // Host and domain keep the option defaults and just the project name is changed, so the map has
  // no entry for the project this session names.
  kxtest::ServerLinkOptions elsewhere;
  elsewhere.project = u"Elsewhere";
  // The second link's session names the fixture's project; replace it by one of another project.
  other.Context()->SetUserSession(new CKxUserSession(other.LoginInfo(), u"9", elsewhere.serverHost.c_str(),
                                                     elsewhere.domain.c_str(), elsewhere.project.c_str(),
                                                     u"demo_db", u"1", u"", false, u""));
  // The link now has a session, so the connection check passes and the project lookup is what
  // fails, with its own code and text.
  EXPECT_EQ(Global::CreateFieldObject(nullptr, other, u"BG_SUMMARY", 3, false, &field), kInvalidProjectData);
  EXPECT_EQ(field, nullptr);
  EXPECT_EQ(TakeErrorDescription(), u"Invalid project data pointer.");
}

TEST_F(KxFieldTest, APropertyOutlivingItsProjectFailsInsteadOfReadingFreedDefinitions) {
  // The field is made over a second link so that the session released below is not the one the
  // fixture's own link uses.
  CRemApiLinkXPtr link = SecondLink(link_, 0, u"1");
  CComPtr<IKxField> field;
  ASSERT_EQ(Global::CreateFieldObject(nullptr, link, u"BG_SUMMARY", 3, false, &field), S_OK);
  CComPtr<IDispatch> object;
  ASSERT_EQ(field->get_Property(&object), S_OK);
  CComPtr<IFieldProperty> property;
  ASSERT_EQ(object->QueryInterface(KxIidOf<IFieldProperty>(), reinterpret_cast<void**>(&property)), S_OK);
  link.ReleaseUserSession();  // the field's copy shares the context: its project is gone too
  kxtest::OutBstr label;
  // The property looks up its project again at the time of the call. It reports the lost
  // connection and leaves the label null, which Text(kNull) shows as "<null>" and so tells from an
  // empty string.
  EXPECT_EQ(property->get_UserLabel(&label), kNotConnected);
  EXPECT_EQ(label.Text(kxtest::kNull), u"<null>");
}

// An entity as the field object asks it: _GetRequired_ answers `required` (or fails), _GetRoot_
// answers no root.
class EntityDouble : public kxtest::FakeRoot, public KxNotImplemented<IDispatch> {
 public:
  BEGIN_COM_MAP(EntityDouble)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  // Names are compared without regard to case and one at a time. The ids 1 and 2 have meaning just
  // between this method and Invoke, so the two must change together.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1) return DISP_E_UNKNOWNNAME;
    if (lstrcmpiW(names[0], u"_GetRequired_") == 0) {
      ids[0] = 1;
    } else if (lstrcmpiW(names[0], u"_GetRoot_") == 0) {
      ids[0] = 2;
    } else {
      return DISP_E_UNKNOWNNAME;
    }
    return S_OK;
  }
  // Id 1 answers the text when one is set and the boolean otherwise. Id 2 leaves the result
  // VT_EMPTY, which stands for no root. The caller owns the returned string.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    // The failure is returned before the result is touched, so the caller's VARIANT stays as it
    // was.
    if (id == 1 && failRequired) return E_FAIL;
    if (result) {
      VariantInit(result);
      if (id == 1 && requiredText) {
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocString(requiredText);
      } else if (id == 1) {
        result->vt = VT_BOOL;
        result->boolVal = required ? VARIANT_TRUE : VARIANT_FALSE;
      }
    }
    return S_OK;
  }
  bool required = true;
  bool failRequired = false;
  // The double keeps the bare pointer, so the text must live as long as it may be asked; the tests
  // use literals.
  const char16_t* requiredText = nullptr;  // when set, the answer is this text instead of a boolean
};

class KxFieldCheckTest : public FieldObjectsTest {
 protected:
  // The registry is made after the fixture is up. Repeating this for each test is harmless because
  // CreateObjectTypeManager keeps a registry that already exists.
  void SetUp() override {
    FieldObjectsTest::SetUp();
    Global::CreateObjectTypeManager();
  }
  // One number and one char column let the tests tell a refusal caused by the column type from one
  // caused by the value's shape or by the required rule.
  Definitions Fields() const override {
    return {{{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_COUNT"}, {u"SF_COLUMN_TYPE", u"number"}},
            {{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_SUMMARY"}, {u"SF_COLUMN_TYPE", u"char"}}};
  }
  static VARIANT Text(const char16_t* text) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(text);
    return value;
  }
  // The VARIANT is copied without its string or array, and the check's end clears that shared
  // content. Callers therefore hand over a fresh value each time and must not use it afterwards.
  HRESULT Check(const std::u16string& field, VARIANT value, IDispatch* entity = nullptr) {
    CComPtr<IKxField> object = Field(field, false);
    EXPECT_NE(object, nullptr);
    // ASSERT macros cannot be used in a function that returns a value, so a missing field is
    // recorded as a failure and answered with E_UNEXPECTED.
    if (!object) return E_UNEXPECTED;
    const HRESULT hr = object->IsValidValue(value, entity);
    VariantClear(&value);
    return hr;
  }
};

TEST_F(KxFieldCheckTest, TheValueGoesThroughTheFieldsCheck) {
  EXPECT_EQ(Check(u"BG_COUNT", Text(u"12")), S_OK);
  EXPECT_EQ(Check(u"BG_COUNT", Text(u"12a")), KX_HR(0x80040519));
  EXPECT_EQ(TakeErrorDescription(), u"'12a' is not a valid integer value.");
  // One element with lower bound 0. An array is refused as an argument even by the char column,
  // which has no number format to violate.
  SAFEARRAYBOUND bound = {1, 0};
  VARIANT array;
  VariantInit(&array);
  array.vt = VT_ARRAY | VT_VARIANT;
  array.parray = SafeArrayCreate(VT_VARIANT, 1, &bound);
  EXPECT_EQ(Check(u"BG_SUMMARY", array), E_INVALIDARG);
}

TEST_F(KxFieldCheckTest, TheEntityTellsWhetherTheFieldIsRequired) {
  CComPtr<EntityDouble> entity = kxtest::MakeFake<EntityDouble>();
  EXPECT_EQ(Check(u"BG_SUMMARY", Text(u""), entity), KX_HR(0x8004051B));
  EXPECT_EQ(TakeErrorDescription(), u"Required field cannot be empty or contain only spaces.");
  EXPECT_EQ(Check(u"BG_SUMMARY", Text(u"")), S_OK);  // without an entity: not required
  entity->required = false;
  EXPECT_EQ(Check(u"BG_SUMMARY", Text(u""), entity), S_OK);
  // Required is set back to true so that the failing call alone can explain why the empty text is
  // accepted.
  entity->required = true;
  entity->failRequired = true;  // asking fails: not required
  EXPECT_EQ(Check(u"BG_SUMMARY", Text(u""), entity), S_OK);
}

// An extension may answer with a text; the literal booleans read as what they say, and a text
// that is no boolean means not required.
TEST_F(KxFieldCheckTest, TheEntityMayAnswerWithALiteralBooleanText) {
  CComPtr<EntityDouble> entity = kxtest::MakeFake<EntityDouble>();
  // The boolean is set against the text here and again below, so each result can only come from
  // the text.
  entity->required = false;
  entity->requiredText = u"#TRUE#";
  EXPECT_EQ(Check(u"BG_SUMMARY", Text(u""), entity), KX_HR(0x8004051B));
  EXPECT_EQ(TakeErrorDescription(), u"Required field cannot be empty or contain only spaces.");
  entity->required = true;
  // Two spellings show that the letter case of the literal does not matter.
  for (const char16_t* answer : {u"#FALSE#", u"#False#"}) {
    SCOPED_TRACE(KxToUtf8(answer));
    entity->requiredText = answer;
    EXPECT_EQ(Check(u"BG_SUMMARY", Text(u""), entity), S_OK);
  }
}

TEST_F(KxFieldCheckTest, AFieldWhoseProjectIsNoLongerEnteredSaysSo) {
  // The field has to be made while the project is still entered, so this test cannot use Check,
  // which makes a new field on each call.
  CComPtr<IKxField> field = Field(u"BG_COUNT", false);
  ASSERT_NE(field, nullptr);
  const CBstr key(serverLink_.ProjectKey().c_str());
  // The project map is changed under its critical section.
  EnterCriticalSection(&ProjectMap_CS);
  Global::LeaveProjectMap(key, 0);
  LeaveCriticalSection(&ProjectMap_CS);
  VARIANT value = Text(u"12");
  // The link still has its session, so the answer is the missing project data and not
  // kNotConnected.
  EXPECT_EQ(field->IsValidValue(value, nullptr), kInvalidProjectData);
  EXPECT_EQ(TakeErrorDescription(), u"Invalid project data pointer.");
  VariantClear(&value);
  // Entered again, as the fixture's close expects it.
  const std::u16string session = kxtest::LoggedInServerLink::SessionRecord(Options());
  EXPECT_EQ(Global::EnterProjectMap(key, CBstr(session.c_str()), false), S_OK);
}

TEST_F(KxFieldTest, ErrorInformationIsKeptForIKxFieldOnly) {
  CComPtr<IKxField> field = Field(u"BG_SUMMARY", false);
  ASSERT_NE(field, nullptr);
  CComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(field->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(KxIidOf<IKxField>()), S_OK);
  // S_FALSE tells a client that error information it finds after an IFieldProperty call on this
  // object does not belong to that call.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(KxIidOf<IFieldProperty>()), S_FALSE);
  EXPECT_EQ(field->get_Name(nullptr), E_POINTER);
  EXPECT_EQ(field->get_Type(nullptr), E_POINTER);
  EXPECT_EQ(field->get_Property(nullptr), E_POINTER);
}

}  // namespace
}  // namespace fieldtest
