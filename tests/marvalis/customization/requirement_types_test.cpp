// Requirement types: adding (copies with ids -100, -101, ...), removing with the server's
// validation, direct coverage and the status field that follows it, adding and removing typed
// fields, the risk-analysis type, the icon, and the changes text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kx/codepage.h"
#include "kx/stream.h"
#include "runtime/records/cfrec.h"
#include "support/link_answers.h"
#include "types_fixture.h"

namespace typestest {
namespace {

// Exercises the requirement types of a loaded section through their COM interfaces, with a
// scripted server answering the validation calls. Every test starts from the standard text, queues
// an answer before any call that will ask for one, and then checks the type objects, the requests
// received and the changes text, which is "<null>" while there is nothing to commit. Most checks
// play type 3, which has direct coverage and four fields, against types 0 and 1, which start with
// neither.
class RequirementTypesTest : public TypesTest {
 protected:
  void SetUp() override {
    TypesTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here before Load uses what the base prepared.
    if (HasFatalFailure()) return;
    ASSERT_EQ(Load(StandardText()), S_OK);
  }
  // Adds a copy of the source type to entity 0, the requirements, and returns its id, or 0 when no
  // type came back.
  LONG Add(const char16_t* name, LONG source = 3) {
    CComPtr<ICustomizationType> type;
    EXPECT_EQ(types_->AddCustomizationType(0, kxtest::Bstr(name), source, &type), S_OK);
    LONG id = 0;
    if (type) { EXPECT_EQ(type->get_ID(&id), S_OK); }
    return id;
  }
  static std::vector<std::u16string> FieldColumns(ICustomizationType* type) {
    CComPtr<IList> fields;
    EXPECT_EQ(type->get_Fields(&fields), S_OK);
    return fields ? Columns(fields) : std::vector<std::u16string>{};
  }
  static VARIANT_BOOL Coverage(ICustomizationReqType* type) {
    // 7 is no VARIANT_BOOL value, so a getter that leaves its result untouched cannot match either
    // flag.
    VARIANT_BOOL flag = 7;
    EXPECT_EQ(type->get_HasDirectCoverage(&flag), S_OK);
    return flag;
  }
  // Queues one answer, a record in UTF-8, under the name of the server function that will take it.
  void AnswerRecord(const char* function, const RecordItems& items) {
    Server().Enqueue(function, kxtest::TextAnswer(KxToUtf8(WriteWithCFRec(items))));
  }
  // Parses the first argument of the call with this index. A call that was not made gives an empty
  // record, so the comparison fails instead of reading past the end.
  RecordItems RequestOf(const char* function, size_t index = 0) {
    const auto calls = Server().CallsOf(function);
    if (calls.size() <= index || calls[index].arguments.empty()) return {};
    return kx::test::ReadWithCFRec(KxFromUtf8(calls[index].arguments[0].value));
  }
};

TEST_F(RequirementTypesTest, NewTypesAreCopiesNumberedFromMinusOneHundredAfterEachLoad) {
  EXPECT_EQ(Add(u"N1"), -100);
  EXPECT_EQ(Add(u"N2"), -101);
  // The temporary negative id works for lookups just like a stored one.
  CComPtr<ICustomizationReqType3> copy = Type(-100);
  ASSERT_TRUE(copy);
  kxtest::OutBstr name, prefix;
  ASSERT_EQ(copy->get_Name(&name), S_OK);
  EXPECT_EQ(name.Text(), u"N1");
  ASSERT_EQ(copy->get_Prefix(&prefix), S_OK);
  EXPECT_EQ(prefix.Text(), u"R3");
  EXPECT_EQ(Coverage(copy), VARIANT_TRUE);
  EXPECT_EQ(FieldColumns(copy),
            (std::vector<std::u16string>{u"RQ_REQ_PRIORITY", u"RQ_REQ_STATUS", u"RQ_REQ_TYPE", u"RQ_USER_01"}));
  // The copy's typed fields are its own, carrying its id and the source's required flags.
  CComPtr<ICustomizationTypedField> status, sourceStatus;
  ASSERT_EQ(copy->get_Field(kxtest::Bstr(u"RQ_REQ_STATUS"), &status), S_OK);
  ASSERT_EQ(Type(3)->get_Field(kxtest::Bstr(u"RQ_REQ_STATUS"), &sourceStatus), S_OK);
  // Different objects, so a change to the copy's field does not touch the field of type 3.
  EXPECT_NE(status.p, sourceStatus.p);
  VARIANT_BOOL required = VARIANT_FALSE;
  ASSERT_EQ(status->get_IsRequired(&required), S_OK);
  EXPECT_EQ(required, VARIANT_TRUE);
  CComPtr<ICustomizationType> owner;
  ASSERT_EQ(status->get_Type(&owner), S_OK);
  LONG ownerId = 0;
  ASSERT_EQ(owner->get_ID(&ownerId), S_OK);
  // The field leads back to the copy that owns it and not to the type it was copied from.
  EXPECT_EQ(ownerId, -100);

  // Two ids have been used by now. Without a fresh start of the count on loading, the next type
  // would get -102 instead of -100.
  ASSERT_EQ(Load(StandardText(u"t-2")), S_OK);
  EXPECT_EQ(Add(u"N3"), -100);
}

TEST_F(RequirementTypesTest, AddingIsRefusedForATakenNameAnotherEntityOrAMissingSource) {
  struct Case {
    LONG entity;
    const char16_t* name;
    LONG source;
    HRESULT expected;
    std::u16string text;
  };
  // One reason for refusal in each row: a name that differs from Functional only in letter case,
  // an entity other than requirements, and a source id that no type has. The second row has no
  // text because that failure comes without a description to check.
  const Case cases[] = {
      {0, u"functional", 3, KX_HR(0x800413ECu), u"The specified name already exists."},
      {2, u"Other", 3, E_FAIL, u""},
      {0, u"Other", 42, KX_HR(0x800413ECu), u"The specified subtype does not exist."},
  };
  for (const Case& c : cases) {
    // Clears the thread's error object, so a description left by an earlier row cannot be taken
    // for this one.
    SetErrorInfo(0, nullptr);
    CComPtr<ICustomizationType> type;
    EXPECT_EQ(types_->AddCustomizationType(c.entity, kxtest::Bstr(c.name), c.source, &type), c.expected)
        << KxToUtf8(std::u16string(c.name));
    EXPECT_FALSE(type);
    if (!c.text.empty()) { EXPECT_EQ(TakeErrorDescription(), c.text); }
  }
  // A name put on a type is checked the same way, the type's own name included.
  EXPECT_EQ(Type(0)->put_Name(kxtest::Bstr(u"UNDEFINED")), KX_HR(0x800413ECu));
  EXPECT_EQ(TakeErrorDescription(), u"The specified name already exists.");
  EXPECT_EQ(Type(0)->put_Name(kxtest::Bstr(u"folder")), KX_HR(0x800413ECu));
  // Neither the refused additions nor the refused renames leave anything to commit.
  EXPECT_EQ(Changes(), u"<null>");
}

TEST_F(RequirementTypesTest, TypeOneIsNeverRemovedAndTheServerDecidesForTheOthers) {
  EXPECT_EQ(types_->RemoveCustomizationType(0, 1), KX_HR(0x80041C20u));
  EXPECT_EQ(TakeErrorDescription(), u"The selected requirement type cannot be deleted");
  // Type 1 is refused before the server is asked, so no validation call may have been recorded.
  EXPECT_TRUE(Server().CallsOf("ValidateRemoveType").empty());

  struct Refusal {
    const char16_t* cause;
    std::u16string text;
  };
  // Each cause gets the same result code and differs in its text. A cause without a text of its
  // own, such as LOCKED, still refuses the removal, with an empty description.
  const Refusal refusals[] = {
      {u"USED",
       u"The selected requirement type cannot be deleted because requirements with this type currently exist in the "
       u"project"},
      {u"FORBIDDEN", u"The selected requirement type cannot be deleted"},
      {u"LOCKED", u""},
  };
  for (const Refusal& r : refusals) {
    AnswerRecord("ValidateRemoveType", {{u"REMOVABLE", u"N"}, {u"CAUSE", r.cause}});
    EXPECT_EQ(types_->RemoveCustomizationType(0, 3), KX_HR(0x80041C20u)) << KxToUtf8(std::u16string(r.cause));
    EXPECT_EQ(TakeErrorDescription(), r.text);
    // The type must still be found after a refusal, which also lets the next round try the same
    // id.
    EXPECT_TRUE(Type(3));
  }
  // Index 0 is the first call of the loop. The request names the entity as the key and the type id
  // as the value.
  EXPECT_EQ(RequestOf("ValidateRemoveType"), (RecordItems{{u"Req", u"3"}}));

  // An answer that cannot be read is not taken as permission. It fails with E_FAIL, which keeps it
  // apart from a refusal by the server.
  Server().Enqueue("ValidateRemoveType", kxtest::TextAnswer(""));
  EXPECT_EQ(types_->RemoveCustomizationType(0, 3), E_FAIL) << "an answer without a record";

  AnswerRecord("ValidateRemoveType", {{u"REMOVABLE", u"Y"}});
  ASSERT_EQ(types_->RemoveCustomizationType(0, 3), S_OK);
  CComPtr<ICustomizationType> gone;
  EXPECT_EQ(types_->GetEntityCustomizationType(0, 3, &gone), KX_HR(0x800413ECu));
  EXPECT_EQ(TakeErrorDescription(), u"The specified subtype does not exist.");
  // The type is gone for lookups, but the changes text keeps its deletion, given by id alone.
  EXPECT_EQ(Changes(), WriteWithCFRec({{u"Req", WriteWithCFRec({{u"Delete", u"3"}})}}));
  bool changed = false;
  // The section's own flag has to agree with the changes text.
  ASSERT_EQ(types_->IsSectionChanged(changed), S_OK);
  EXPECT_TRUE(changed);
}

TEST_F(RequirementTypesTest, TurningCoverageOffIsRefusedWhileRequirementsHaveCoverage) {
  CComPtr<ICustomizationReqType3> functional = Type(3);
  // Two requirements still have coverage, so the call below must leave both the flag and the
  // status field as they were.
  AnswerRecord("ValidateHasDirectCoverage", {{u"NUM_OF_REQS", u"2"}});
  EXPECT_EQ(functional->put_HasDirectCoverage(VARIANT_FALSE), KX_HR(0x80041C21u));
  EXPECT_EQ(TakeErrorDescription(), u"There are requirements of that type with coverage");
  EXPECT_EQ(RequestOf("ValidateHasDirectCoverage"), (RecordItems{{u"TPR_TYPE_ID", u"3"}}));
  EXPECT_EQ(Coverage(functional), VARIANT_TRUE);
  EXPECT_EQ(FieldColumns(functional),
            (std::vector<std::u16string>{u"RQ_REQ_PRIORITY", u"RQ_REQ_STATUS", u"RQ_REQ_TYPE", u"RQ_USER_01"}));

  // Without such requirements the flag goes off and the status field with it.
  AnswerRecord("ValidateHasDirectCoverage", {{u"NUM_OF_REQS", u"0"}});
  ASSERT_EQ(functional->put_HasDirectCoverage(VARIANT_FALSE), S_OK);
  EXPECT_EQ(Coverage(functional), VARIANT_FALSE);
  EXPECT_EQ(FieldColumns(functional),
            (std::vector<std::u16string>{u"RQ_REQ_PRIORITY", u"RQ_REQ_TYPE", u"RQ_USER_01"}));
}

TEST_F(RequirementTypesTest, TurningCoverageOnAddsTheStatusFieldToAStoredTypeOnly) {
  CComPtr<ICustomizationReqType3> folder = Type(0);
  ASSERT_EQ(folder->put_HasDirectCoverage(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Coverage(folder), VARIANT_TRUE);
  // The type had no fields before, so the status field brought in by the flag is the only one
  // listed.
  EXPECT_EQ(FieldColumns(folder), (std::vector<std::u16string>{u"RQ_REQ_STATUS"}));
  EXPECT_TRUE(Server().CallsOf("ValidateHasDirectCoverage").empty()) << "turning it on asks nothing";

  // A new type (a copy of type 1, without coverage or fields): only the flag changes.
  const LONG id = Add(u"Fresh", 1);
  CComPtr<ICustomizationReqType3> fresh = Type(id);
  ASSERT_EQ(fresh->put_HasDirectCoverage(VARIANT_TRUE), S_OK);
  EXPECT_EQ(Coverage(fresh), VARIANT_TRUE);
  // Unlike the loaded type above, an uncommitted type does not gain the status field along with
  // the flag.
  EXPECT_TRUE(FieldColumns(fresh).empty());
}

TEST_F(RequirementTypesTest, WhenTheStatusFieldCannotFollowTheOldFlagComesBack) {
  // Customization fields that have no status field: adding it fails.
  std::erase_if(fields_->fields, [](const CComPtr<CCustomizationField>& f) {
    // The entry is taken out of the customization's own field list, and this must happen before
    // the flag is put, since that is when the field is looked up.
    return f->Snapshot().columnName.Compare(u"RQ_REQ_STATUS") == 0;
  });
  CComPtr<ICustomizationReqType3> undefined = Type(1);
  // The result is that of the failed field addition. The flag is set back as well, so the type
  // does not end up with coverage but no status field, and nothing is left to commit.
  EXPECT_EQ(undefined->put_HasDirectCoverage(VARIANT_TRUE), E_INVALIDARG);
  EXPECT_EQ(Coverage(undefined), VARIANT_FALSE);
  EXPECT_TRUE(FieldColumns(undefined).empty());
  EXPECT_EQ(Changes(), u"<null>");
}

TEST_F(RequirementTypesTest, TypedFieldsFollowTheStatusAndSystemFieldRules) {
  const HRESULT kNoAdd = KX_HR(0x8004058Du);
  const HRESULT kNoRemove = KX_HR(0x8004058Eu);
  const HRESULT kInvalidParam = KX_HR(0x800413ECu);
  struct Case {
    LONG type;
    bool add;
    const char16_t* field;
    HRESULT expected;
    std::u16string text;
  };
  // The rows share one loaded section, and only the last two succeed, so the checks after the loop
  // see exactly those two removals. RQ_REQ_TYPE can be removed although RQ_REQ_PRIORITY is refused
  // as a system field.
  const Case cases[] = {
      {0, true, u"RQ_REQ_STATUS", kNoAdd, u"To add the Status field, you must enable coverage for the type."},
      {3, true, u"RQ_USER_01", kInvalidParam, u"The specified field name already exists."},
      {0, true, u"RQ_NOT_THERE", E_INVALIDARG, u""},
      {3, false, u"RQ_REQ_PRIORITY", kNoRemove, u"You cannot remove system fields."},
      {3, false, u"RQ_REQ_STATUS", kNoRemove, u"To remove the Status field, you must clear the Test Coverage check box."},
      {0, false, u"RQ_USER_01", kInvalidParam, u"The specified field does not exist."},
      {3, false, u"RQ_REQ_TYPE", S_OK, u""},
      {3, false, u"RQ_USER_01", S_OK, u""},
  };
  for (const Case& c : cases) {
    SetErrorInfo(0, nullptr);
    CComPtr<ICustomizationReqType3> type = Type(c.type);
    CComPtr<ICustomizationTypedField> added;
    const HRESULT hr = c.add ? type->AddField(kxtest::Bstr(c.field), &added) : type->RemoveField(kxtest::Bstr(c.field));
    EXPECT_EQ(hr, c.expected) << KxToUtf8(std::u16string(c.field));
    if (!c.text.empty()) { EXPECT_EQ(TakeErrorDescription(), c.text) << KxToUtf8(std::u16string(c.field)); }
  }
  EXPECT_EQ(FieldColumns(Type(3)), (std::vector<std::u16string>{u"RQ_REQ_PRIORITY", u"RQ_REQ_STATUS"}));
  // The removed fields are deleted by their server ids.
  EXPECT_EQ(Changes(), WriteWithCFRec({{u"Req", WriteWithCFRec({{u"Post", WriteWithCFRec({{u"TypedFields",
                                                                                        WriteWithCFRec({{u"Delete", u"33,34"}})},
                                                                                       {u"TPR_TYPE_ID", u"3"}})}})}}));
}

TEST_F(RequirementTypesTest, AFieldRemovedAndAddedBackIsTheSameObjectAndNoChange) {
  CComPtr<ICustomizationReqType3> functional = Type(3);
  CComPtr<ICustomizationTypedField> before;
  ASSERT_EQ(functional->get_Field(kxtest::Bstr(u"RQ_USER_01"), &before), S_OK);
  ASSERT_EQ(functional->RemoveField(kxtest::Bstr(u"RQ_USER_01")), S_OK);
  CComPtr<ICustomizationTypedField> again;
  ASSERT_EQ(functional->AddField(kxtest::Bstr(u"RQ_USER_01"), &again), S_OK);
  // Adding the field back revives the removed object, so the pointer taken before the removal is
  // still the type's field and the two steps cancel out.
  EXPECT_EQ(again.p, before.p);
  EXPECT_EQ(Changes(), u"<null>");

  // A field added anew is posted with the type's id and no server id.
  CComPtr<ICustomizationReqType3> folder = Type(0);
  CComPtr<ICustomizationTypedField> added;
  ASSERT_EQ(folder->AddField(kxtest::Bstr(u"RQ_USER_01"), &added), S_OK);
  // The two zeros mean different things: RTF_ID is 0 because the field has no server id yet, while
  // RTF_TYPE_ID is 0 because that is the id of the type it was added to.
  const std::u16string post = WriteWithCFRec({{u"RTF_ID", u"0"},
                                              {u"RTF_TYPE_ID", u"0"},
                                              {u"RTF_SF_TABLE_NAME", u"REQ"},
                                              {u"RTF_SF_COLUMN_NAME", u"RQ_USER_01"},
                                              {u"RTF_IS_REQUIRED", u"N"}});
  // The inner Post holds the added field and the outer one the type it belongs to. The type's own
  // properties did not change and are not sent.
  EXPECT_EQ(Changes(), WriteWithCFRec({{u"Req", WriteWithCFRec({{u"Post", WriteWithCFRec({{u"TypedFields",
                                                                                        WriteWithCFRec({{u"Post", post}})},
                                                                                       {u"TPR_TYPE_ID", u"0"}})}})}}));
  // Removed again before any commit: it never had a server id, so nothing is deleted.
  ASSERT_EQ(folder->RemoveField(kxtest::Bstr(u"RQ_USER_01")), S_OK);
  EXPECT_EQ(Changes(), u"<null>");
}

TEST_F(RequirementTypesTest, RiskAnalysisTypeTakesZeroToTwo) {
  CComPtr<ICustomizationReqType3> functional = Type(3);
  // One value just above the range and one just below it are tried. The type must then still hold
  // its loaded value 1, with nothing to commit.
  EXPECT_EQ(functional->put_RiskAnalysisType(3), KX_HR(0x800403EAu));
  EXPECT_EQ(TakeErrorDescription(), u"Analysis Type value is not legal");
  EXPECT_EQ(functional->put_RiskAnalysisType(-1), KX_HR(0x800403EAu));
  LONG risk = -1;
  ASSERT_EQ(functional->get_RiskAnalysisType(&risk), S_OK);
  EXPECT_EQ(risk, 1);
  EXPECT_EQ(Changes(), u"<null>");
  ASSERT_EQ(functional->put_RiskAnalysisType(2), S_OK);
  const std::u16string changes = Changes();
  EXPECT_NE(changes.find(u"TPR_RISK_ANALYSIS_TYPE"), std::u16string::npos);
  // The changes are nested records, opened one level at a time: Req, then Post for the type, then
  // Properties.
  CFRec outer(changes.c_str());
  ASSERT_EQ(outer.ReadRecord(), 1);
  CFRec post(outer.GetValue(u"Req"));
  ASSERT_EQ(post.ReadRecord(), 1);
  CFRec type(post.GetValue(u"Post"));
  ASSERT_EQ(type.ReadRecord(), 1);
  EXPECT_EQ(std::u16string(type.GetValue(u"TPR_TYPE_ID")), u"3");
  CFRec written(type.GetValue(u"Properties"));
  ASSERT_EQ(written.ReadRecord(), 1);
  EXPECT_EQ(std::u16string(written.GetValue(u"TPR_RISK_ANALYSIS_TYPE")), u"2");
  // The name was not changed but is sent too, so the properties are written together and not one
  // by one.
  EXPECT_EQ(std::u16string(written.GetValue(u"TPR_NAME")), u"Functional");
}

// The bytes of a stream from its start.
std::vector<BYTE> BytesOf(IUnknown* object) {
  // There is no seek here, so the result is complete only if the stream is handed over at its
  // start.
  CComPtr<IStream> stream;
  EXPECT_EQ(object->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)), S_OK);
  std::vector<BYTE> bytes;
  if (!stream) return bytes;
  BYTE buffer[256];
  // The loop goes on until a read brings no bytes. An icon of 1078 bytes needs at least five
  // reads, since four fill only 1024.
  ULONG read = 0;
  while (SUCCEEDED(stream->Read(buffer, sizeof(buffer), &read)) && read > 0) bytes.insert(bytes.end(), buffer, buffer + read);
  return bytes;
}

TEST_F(RequirementTypesTest, AnEmptyIconIsTheDefaultBitmapAndAPutIconReadsBackTheSame) {
  CComPtr<ICustomizationReqType3> functional = Type(3);
  CComPtr<IUnknown> icon;
  ASSERT_EQ(functional->get_Icon(&icon), S_OK);
  const std::vector<BYTE> standard = BytesOf(icon);
  ASSERT_EQ(standard.size(), 1078u);
  // "BM" is the signature that opens a Windows bitmap file.
  EXPECT_EQ(standard[0], 'B');
  EXPECT_EQ(standard[1], 'M');

  // 100 bytes: more than one line of 76 characters once encoded.
  std::vector<BYTE> mine(100);
  // The cast wraps at 256: index 36 gives 252 and index 37 gives 259 - 256 = 3. The data therefore
  // holds a zero byte and values above 127, which must survive the way through text.
  for (size_t i = 0; i < mine.size(); ++i) mine[i] = static_cast<BYTE>(i * 7);
  CComPtr<IStream> source;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &source), S_OK);
  ULONG written = 0;
  ASSERT_EQ(source->Write(mine.data(), static_cast<ULONG>(mine.size()), &written), S_OK);
  // After the write the stream stands at its end and is not rewound, yet all 100 bytes are
  // expected back, so the icon must be taken from the start of the stream.
  ASSERT_EQ(functional->put_Icon(source), S_OK);
  CComPtr<IUnknown> back;
  ASSERT_EQ(functional->get_Icon(&back), S_OK);
  EXPECT_EQ(BytesOf(back), mine);

  // The stored text, as the commit sends it: lines of 76 joined by CR LF.
  CFRec outer(Changes().c_str());
  ASSERT_EQ(outer.ReadRecord(), 1);
  CFRec req(outer.GetValue(u"Req"));
  ASSERT_EQ(req.ReadRecord(), 1);
  CFRec type(req.GetValue(u"Post"));
  ASSERT_EQ(type.ReadRecord(), 1);
  CFRec properties(type.GetValue(u"Properties"));
  ASSERT_EQ(properties.ReadRecord(), 1);
  const std::u16string stored = properties.GetValue(u"TPR_ICON_STREAM2");
  // 100 bytes make 34 groups of three, the last one padded, and so 34 * 4 = 136 characters. The
  // first line takes 76 and the second the remaining 60, with no line break after it.
  ASSERT_EQ(stored.find(u"\r\n"), 76u);
  EXPECT_EQ(stored.size(), 136u + 2u) << "136 characters in two lines";
}

TEST_F(RequirementTypesTest, SetIconTakesAnArrayOfEncodedTextAndRefusesAnythingElse) {
  CComPtr<_ICustomizationType> setter;
  ASSERT_EQ(Type(0).QueryInterface(&setter), S_OK);
  // The text itself would decode, as the array below shows. It is refused because it comes as a
  // string and not as an array.
  EXPECT_EQ(setter->SetIcon(static_cast<const VARIANT&>(_variant_t(u"Qk0="))), KX_HR(0x80040057u));
  EXPECT_EQ(TakeErrorDescription(), u"This object is unknown or not supported by the function");

  const char encoded[] = "Qk0=";  // "BM"
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 4);
  ASSERT_TRUE(array);
  // Puts in the four characters without the terminating zero. SafeArrayPutElement copies each one.
  for (LONG i = 0; i < 4; ++i) ASSERT_EQ(SafeArrayPutElement(array, &i, const_cast<char*>(encoded + i)), S_OK);
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_ARRAY | VT_UI1;
  value.parray = array;
  ASSERT_EQ(setter->SetIcon(value), S_OK);
  // The variant owns the array, so this frees it and there must be no separate destroy. The icon
  // is read only afterwards, so the type cannot depend on the caller's array.
  VariantClear(&value);
  CComPtr<IUnknown> icon;
  ASSERT_EQ(Type(0)->get_Icon(&icon), S_OK);
  EXPECT_EQ(BytesOf(icon), (std::vector<BYTE>{'B', 'M'}));

  SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 1);
  VARIANT unreadable;
  VariantInit(&unreadable);
  unreadable.vt = VT_ARRAY | VT_BSTR;
  unreadable.parray = texts;
  // This is an array, but not of bytes, and it gets a different code from the plain string above:
  // the shape was accepted and the content was not.
  EXPECT_EQ(setter->SetIcon(unreadable), KX_HR(0x80044003u));
  EXPECT_EQ(TakeErrorDescription(), u"Unexpected data corruption");
  VariantClear(&unreadable);

  // The bytes in two dimensions: refused without reading an element.
  SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
  VARIANT table;
  VariantInit(&table);
  table.vt = VT_ARRAY | VT_UI1;
  table.parray = SafeArrayCreate(VT_UI1, 2, bounds);
  ASSERT_TRUE(table.parray);
  EXPECT_EQ(setter->SetIcon(table), KX_HR(0x80044003u));
  EXPECT_EQ(TakeErrorDescription(), u"Unexpected data corruption");
  VariantClear(&table);
}

}  // namespace
}  // namespace typestest
