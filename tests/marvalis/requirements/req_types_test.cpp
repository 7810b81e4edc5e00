// The requirement types through the requirement factory: the types list, a type by name or id, the
// name of an id, the type objects, and which fields a type uses and requires with their caches.
#include <string>
#include <vector>

#include "kx/com/combstr.h"
#include "kx/com/object.h"
#include "kx/dispatch/dispatch_call.h"
#include "metadata_field_objects.h"
#include "req_fixture.h"
#include "requirements/req_type.h"
#include "requirements_types.h"
#include "support/com_text.h"
#include "support/marvalis/framework_fakes.h"

namespace reqtest {
namespace {


// The type object's ID, or the failure of a step.
LONG IdOf(IDispatch* type) {
  CComPtr<IReqType2> typed;
  // The value -1000 is no id of the fixture's types (1, 3 and 4), so a null or foreign object
  // fails the caller's comparison instead of passing for a type. It also remains when get_ID fails
  // without writing.
  if (!type || FAILED(type->QueryInterface(KxIidOf<IReqType2>(), reinterpret_cast<void**>(&typed)))) return -1000;
  LONG id = -1000;
  EXPECT_EQ(typed->get_ID(&id), S_OK);
  return id;
}

// The field objects of a list, in list order (null for an item that is none).
std::vector<CComPtr<IKxField>> FieldsOf(IList* list) {
  std::vector<CComPtr<IKxField>> fields;
  LONG count = 0;
  EXPECT_EQ(list->get_Count(&count), S_OK);
  // List positions start at 1, so the last item is at count itself.
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    EXPECT_EQ(list->get_Item(i, &item), S_OK);
    CComPtr<IKxField> field;
    // The variant's type is checked before its pointer is read, since the pointer shares storage
    // with the other kinds of value.
    if (item.vt == VT_DISPATCH && item.pdispVal)
      item.pdispVal->QueryInterface(KxIidOf<IKxField>(), reinterpret_cast<void**>(&field));
    // A null goes in for an item that is no field, so the result keeps the list's length and
    // positions.
    fields.push_back(field);
  }
  return fields;
}

std::u16string NameOf(IKxField* field) {
  CComBSTR name;
  // The placeholder matches no column name, so a missing field shows up in a comparison of names
  // rather than being dropped from it.
  if (!field || FAILED(field->get_Name(&name))) return u"<no field>";
  return kxtest::Text(name);
}

// The names of a list of field objects, in list order.
std::vector<std::u16string> FieldNames(IList* list) {
  std::vector<std::u16string> names;
  for (const auto& field : FieldsOf(list)) names.push_back(NameOf(field));
  return names;
}

// Whether the field object of the list with the name is required for the type (its property's
// GetRequiredByType: the type's answer where one was given, else the field's own).
bool IsRequired(IList* list, const std::u16string& name) {
  for (const auto& field : FieldsOf(list)) {
    // A null entry has the placeholder as its name and is skipped here, so the field used below is
    // a real one when a column name is asked for. The first match decides.
    if (NameOf(field) != name) continue;
    CComPtr<IDispatch> property;
    EXPECT_EQ(field->get_Property(&property), S_OK);
    // The answer by type is on this later property interface; a property without it counts as not
    // required.
    CComPtr<IFieldProperty4> typed;
    if (!property || FAILED(property->QueryInterface(KxIidOf<IFieldProperty4>(), reinterpret_cast<void**>(&typed))))
      return false;
    VARIANT_BOOL required = VARIANT_FALSE;
    EXPECT_EQ(typed->GetRequiredByType(&required), S_OK);
    return required == VARIANT_TRUE;
  }
  // Returning false alone would satisfy a check that the field is not required, so a name missing
  // from the list is reported as a failure of its own.
  ADD_FAILURE() << "no field " << KxToUtf8(name);
  return false;
}

class ReqTypesTest : public ReqTest {};

TEST_F(ReqTypesTest, ATypeIsFoundByItsNameOrTheTextOfItsIdAndANewObjectComesEveryTime) {
  // A name and the text of an id go through the same argument: "Functional" and "3" both lead to
  // type 3.
  const struct {
    const char16_t* text;
    LONG id;
  } cases[] = {{u"Functional", 3}, {u"3", 3}, {u"Business Model", 4}, {u"1", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.text));
    CComPtr<IDispatch> type;
    ASSERT_EQ(req_->GetRequirementType(CComBSTR(c.text), &type), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(IdOf(type), c.id);
  }
  CComPtr<IDispatch> first, second;
  ASSERT_EQ(req_->GetRequirementType(CComBSTR(u"Functional"), &first), S_OK);
  ASSERT_EQ(req_->GetRequirementType(CComBSTR(u"Functional"), &second), S_OK);
  // Both objects are still held here, so different addresses prove two objects and not one address
  // used again.
  EXPECT_NE(first.p, second.p);

  // The match is on exact text. "functional" differs from the name in case, and "03" is not the
  // text "3" although the number is the same. The empty text finds nothing either.
  for (const char16_t* unknown : {u"x", u"functional", u"", u"03"}) {
    SCOPED_TRACE(KxToUtf8(unknown));
    CComPtr<IDispatch> none;
    EXPECT_EQ(req_->GetRequirementType(CComBSTR(unknown), &none), kInvalidParam);
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"The specified subtype does not exist.");
    EXPECT_EQ(none, nullptr);
  }
  // The id text is a valid one, so the refusal is due to the null result pointer alone.
  EXPECT_EQ(req_->GetRequirementType(CComBSTR(u"3"), nullptr), E_POINTER);
}

TEST_F(ReqTypesTest, TheTypeObjectShowsItsCustomizationType) {
  CComPtr<IDispatch> made;
  ASSERT_EQ(req_->GetRequirementType(CComBSTR(u"Functional"), &made), S_OK);
  CComPtr<IReqType2> type;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IReqType2>(), reinterpret_cast<void**>(&type)), S_OK);
  // The control, the template and the icon are only required to be readable; their contents are
  // not compared.
  CComBSTR name, prefix, control, templateText;
  EXPECT_EQ(type->get_Name(&name), S_OK);
  EXPECT_EQ(kxtest::Text(name), u"Functional");
  EXPECT_EQ(type->get_Prefix(&prefix), S_OK);
  EXPECT_EQ(kxtest::Text(prefix), u"R3");
  EXPECT_EQ(type->get_EditingControl(&control), S_OK);
  EXPECT_EQ(type->get_RichTextTemplate(&templateText), S_OK);
  // The flag starts as false and the analysis below as 0, the opposite of what is expected, so a
  // getter that succeeds without writing is caught.
  VARIANT_BOOL coverage = VARIANT_FALSE;
  EXPECT_EQ(type->get_HasDirectCoverage(&coverage), S_OK);
  EXPECT_EQ(coverage, VARIANT_TRUE);
  LONG analysis = 0;
  EXPECT_EQ(type->get_RiskAnalysisType(&analysis), S_OK);
  EXPECT_EQ(analysis, 2);
  CComPtr<IUnknown> icon;
  EXPECT_EQ(type->get_Icon(&icon), S_OK);
  // Late bound by name, as scripts reach it.
  EXPECT_EQ(static_cast<LONG>(KxDispatchCall(made, u"ID", DISPATCH_PROPERTYGET)), 3);
}

TEST_F(ReqTypesTest, ATypeObjectNeverBoundFailsEveryPropertyAndAnswersErrorInfoForItsThreeInterfaces) {
  CComPtr<CReqType> type;
  // The object is created on its own, without SetCustomizationType, the step that ties it to a
  // customization type.
  ASSERT_EQ(KxCreate<CReqType>(&type), S_OK);
  LONG number = 7;
  VARIANT_BOOL flag = VARIANT_TRUE;
  CComBSTR text;
  CComPtr<IUnknown> icon;
  EXPECT_EQ(type->get_ID(&number), E_FAIL);
  EXPECT_EQ(type->get_Name(&text), E_FAIL);
  EXPECT_EQ(type->get_Icon(&icon), E_FAIL);
  EXPECT_EQ(type->get_EditingControl(&text), E_FAIL);
  EXPECT_EQ(type->get_HasDirectCoverage(&flag), E_FAIL);
  EXPECT_EQ(type->get_RiskAnalysisType(&number), E_FAIL);
  EXPECT_EQ(type->get_Prefix(&text), E_FAIL);
  EXPECT_EQ(type->get_RichTextTemplate(&text), E_FAIL);
  // The two refusals differ: null is a pointer error, while an object that lacks the needed
  // interface, here a fake list, gives E_NOINTERFACE.
  EXPECT_EQ(type->SetCustomizationType(nullptr), E_POINTER);
  EXPECT_EQ(type->SetCustomizationType(kxtest::MakeFake<fakes::List>()), E_NOINTERFACE);
  EXPECT_EQ(type->get_ID(&number), E_FAIL) << "a failed binding binds nothing";

  CComPtr<ISupportErrorInfo> info;
  ASSERT_EQ(type->QueryInterface(KxIidOf<ISupportErrorInfo>(), reinterpret_cast<void**>(&info)), S_OK);
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(KxIidOf<IReqType>()), S_OK);
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(KxIidOf<IReqType2>()), S_OK);
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(KxIidOf<IReqTypeInt>()), S_OK);
  // S_FALSE is the standard answer for an interface without error information. IDispatch gets it
  // too, although the type's members can be called through it.
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(KxIidOf<IDispatch>()), S_FALSE);
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(KxIidOf<IList>()), S_FALSE);
}

TEST_F(ReqTypesTest, TheTypesListIsBuiltOnceAndNamesAnIdOfIt) {
  CComPtr<IList> types;
  ASSERT_EQ(req_->GetRequirementTypes(&types), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  LONG count = 0;
  ASSERT_EQ(types->get_Count(&count), S_OK);
  // The ids come in the order of the types section: Folder, Functional, Business Model.
  ASSERT_EQ(count, 3);
  std::vector<LONG> ids;
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    ASSERT_EQ(types->get_Item(i, &item), S_OK);
    ASSERT_EQ(item.vt, VT_DISPATCH);
    ids.push_back(IdOf(item.pdispVal));
  }
  EXPECT_EQ(ids, (std::vector<LONG>{1, 3, 4}));
  CComPtr<IList> again;
  ASSERT_EQ(req_->GetRequirementTypes(&again), S_OK);
  // The first list is still held, so equal addresses mean the same object was handed out twice.
  EXPECT_EQ(again.p, types.p) << "kept for the factory's life";

  CComBSTR name;
  ASSERT_EQ(req_->ReqTypeIdToName(4, &name), S_OK);
  EXPECT_EQ(kxtest::Text(name), u"Business Model");
  // A non-null starting value shows that the failing call clears its result. The string is a raw
  // BSTR because a wrapper would try to free this made-up address if the call left it alone.
  BSTR none = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(req_->ReqTypeIdToName(99, &none), E_FAIL);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(req_->ReqTypeIdToName(3, nullptr), E_POINTER);
  EXPECT_EQ(req_->GetRequirementTypes(nullptr), E_POINTER);
}

TEST_F(ReqTypesTest, TheTypedFieldsAreFreshCopiesWithTheTypesRequiredFlagsCachedByExactName) {
  CComPtr<ISupportEntityTypes> entityTypes = EntityTypes();
  ASSERT_TRUE(entityTypes);
  CComPtr<IList> first;
  ASSERT_EQ(entityTypes->GetTypedFields(CComBSTR(u"Functional"), &first), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  // The fields come in the order in which the type lists them, and the other REQ fields are
  // absent.
  EXPECT_EQ(FieldNames(first), (std::vector<std::u16string>{u"RQ_REQ_NAME", u"RQ_REQ_STATUS"}));
  EXPECT_TRUE(IsRequired(first, u"RQ_REQ_NAME"));
  EXPECT_FALSE(IsRequired(first, u"RQ_REQ_STATUS"));

  // The factory's own field objects are not the type's: they carry no type's answer.
  CComPtr<IBaseFactory> factory;
  ASSERT_EQ(hold_->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), S_OK);
  CComPtr<IList> own;
  ASSERT_EQ(factory->get_Fields(&own), S_OK);
  // The same field was required in the type's list just above. Had building that list set the flag
  // on shared field objects, this would now read true.
  EXPECT_FALSE(IsRequired(own, u"RQ_REQ_NAME"));

  CComPtr<IList> second;
  ASSERT_EQ(entityTypes->GetTypedFields(CComBSTR(u"Functional"), &second), S_OK);
  EXPECT_EQ(second.p, first.p) << "the cached list";
  CComPtr<IList> otherCase;
  // An unknown name gives a plain E_FAIL here, unlike GetRequirementType and the relevance check,
  // which answer with the invalid parameter code and a description.
  EXPECT_EQ(entityTypes->GetTypedFields(CComBSTR(u"functional"), &otherCase), E_FAIL)
      << "names are exact: no such type";
  CComPtr<IList> business;
  ASSERT_EQ(entityTypes->GetTypedFields(CComBSTR(u"Business Model"), &business), S_OK);
  EXPECT_EQ(FieldNames(business), (std::vector<std::u16string>{u"RQ_USER_01"}));

  // The old list stays referenced by first, so the rebuilt one cannot get its address and the
  // comparison of pointers below is reliable. The names must still agree, as the customization has
  // not changed.
  Global::ClearRequirementTypeCaches(*req_);
  CComPtr<IList> rebuilt;
  ASSERT_EQ(entityTypes->GetTypedFields(CComBSTR(u"Functional"), &rebuilt), S_OK);
  EXPECT_NE(rebuilt.p, first.p) << "built again after the caches were emptied";
  EXPECT_EQ(FieldNames(rebuilt), FieldNames(first));
  EXPECT_EQ(entityTypes->GetTypedFields(CComBSTR(u"Functional"), nullptr), E_POINTER);
}

// Relevance: the type's fields and the inactive system fields of REQ, for a type found by its
// exact name; required: the type's typed field, and no error for a type or field not found.
TEST_F(ReqTypesTest, AFieldsRelevanceAndRequiredFlagComeFromTheTypeNamed) {
  CComPtr<ISupportEntityTypes> entityTypes = EntityTypes();
  ASSERT_TRUE(entityTypes);
  // One row drives both questions. RQ_REQ_HIDDEN of Folder shows the rule for inactive system
  // fields by itself: Folder lists no fields, yet the answer is relevant, and it is not required
  // because no typed field says so.
  const struct {
    const char16_t* field;
    const char16_t* type;
    HRESULT relevantAnswer;
    VARIANT_BOOL relevant, required;
  } cases[] = {
      {u"RQ_REQ_NAME", u"Functional", S_OK, VARIANT_TRUE, VARIANT_TRUE},
      {u"RQ_REQ_STATUS", u"Functional", S_OK, VARIANT_TRUE, VARIANT_FALSE},
      {u"RQ_REQ_HIDDEN", u"Functional", S_OK, VARIANT_TRUE, VARIANT_FALSE},  // inactive system field, not listed
      {u"RQ_USER_01", u"Functional", S_OK, VARIANT_FALSE, VARIANT_FALSE},    // a user field outside the type
      {u"rq_req_name", u"Functional", S_OK, VARIANT_FALSE, VARIANT_FALSE},   // names are exact
      {u"RQ_USER_01", u"Business Model", S_OK, VARIANT_TRUE, VARIANT_FALSE},
      {u"RQ_REQ_NAME", u"Business Model", S_OK, VARIANT_FALSE, VARIANT_FALSE},
      {u"RQ_REQ_HIDDEN", u"Folder", S_OK, VARIANT_TRUE, VARIANT_FALSE},
      {u"RQ_REQ_NAME", u"No such type", kInvalidParam, VARIANT_FALSE, VARIANT_FALSE},
      {u"RQ_REQ_NAME", u"3", kInvalidParam, VARIANT_FALSE, VARIANT_FALSE},  // the id text names no type here
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.field) + " of " + KxToUtf8(c.type));
    // The value 5 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an output left unwritten
    // fails the comparison, also in the rows where the call itself fails.
    VARIANT_BOOL relevant = 5;
    EXPECT_EQ(entityTypes->IsFieldRelevantToType(CComBSTR(c.field), CComBSTR(c.type), &relevant), c.relevantAnswer);
    if (c.relevantAnswer != S_OK) {
      EXPECT_EQ(kxtest::TakeErrorDescription(), u"The specified subtype does not exist.");
    }
    EXPECT_EQ(relevant, c.relevant);
    VARIANT_BOOL required = 5;
    // This call succeeds in every row: with "No such type", the relevance check above fails while
    // this one answers S_OK and false.
    EXPECT_EQ(entityTypes->IsFieldRequiredInType(CComBSTR(c.field), CComBSTR(c.type), &required), S_OK);
    EXPECT_EQ(required, c.required);
  }
  // A null result pointer gives a different code from each of the two methods, and neither is the
  // E_POINTER that GetTypedFields returns, so callers cannot treat them alike.
  EXPECT_EQ(entityTypes->IsFieldRelevantToType(CComBSTR(u"RQ_REQ_NAME"), CComBSTR(u"Functional"), nullptr),
            E_NOTIMPL);
  EXPECT_EQ(entityTypes->IsFieldRequiredInType(CComBSTR(u"RQ_REQ_NAME"), CComBSTR(u"Functional"), nullptr), E_FAIL);
}

TEST_F(ReqTypesTest, AnUnboundFactoryHasNoTypes) {
  CComObject<CReqFactory>* made = nullptr;
  ASSERT_EQ(CComObject<CReqFactory>::CreateInstance(&made), S_OK);
  // CreateInstance hands out an object with no references, so this pointer takes the first one and
  // destroys the object at the end of the test.
  CComPtr<IUnknown> hold(made->GetUnknown());
  CComPtr<IDispatch> type;
  // The name is valid in the fixture's customization, but this factory was never bound to a link
  // and has no customization to look in. The answer is therefore E_FAIL and not the code for an
  // unknown type.
  EXPECT_EQ(made->GetRequirementType(CComBSTR(u"Functional"), &type), E_FAIL);
  CComPtr<IList> types;
  EXPECT_EQ(made->GetRequirementTypes(&types), E_FAIL);
  CComPtr<ICustomization3> customization;
  EXPECT_EQ(made->GetCustomization(&customization), E_FAIL);
}

}  // namespace
}  // namespace reqtest
