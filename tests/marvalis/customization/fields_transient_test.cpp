// Transient fields of the requirements through the fields section inside the real root, the
// requirement types a double that records what it is asked.
#include "customization/section_table.h"
#include "customization_mail_conditions_doubles.h"
#include "customization_sections_doubles.h"
#include "customization_types.h"
#include "customization_types_doubles.h"
#include "fields_fixture.h"

namespace fieldstest {
namespace {

using kxtest::Bstr;

// The types section as the fields section reaches it: handed out by the root (as
// ICustomizationTypes, whose members nobody calls here) and asked through its internal face.
class TypesDouble : public kxtest::FakeRoot,
                    public KxNotImplemented<ICustomizationMailConditions, IDispatchImpl<ICustomizationMailConditions>>,
                    public KxNotImplemented<ICustomizationTypesInternal>,
                    public CCustomizationSection {
 public:
  // ICustomizationMailConditions lends this object its IDispatch and so its COM identity.
  // ICustomizationTypes is not among the base classes, so a plain map entry cannot answer it. The
  // blind entry at the end is asked for whatever the entries above it did not match.
  BEGIN_COM_MAP(TypesDouble)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationMailConditions)
    COM_INTERFACE_ENTRY(ICustomizationTypesInternal)
    COM_INTERFACE_ENTRY_FUNC_BLIND(0, AnswerTypes)
  END_COM_MAP()

  static HRESULT AnswerTypes(void* self, REFIID iid, void** out, DWORD_PTR) {
    // From a blind entry S_FALSE means "not mine": the map goes on and the query ends as an
    // unsupported interface. For ICustomizationTypes the pointer handed out is really the
    // IDispatch of the mail conditions, so only IUnknown and IDispatch calls on it mean what they
    // say.
    if (!IsEqualGUID(iid, IID_ICustomizationTypes)) return S_FALSE;
    *out = static_cast<IDispatch*>(static_cast<TypesDouble*>(self));
    // QueryInterface hands the caller a reference of its own, and a map function has to count it
    // itself.
    static_cast<TypesDouble*>(self)->AddRef();
    return S_OK;
  }

  // ICustomizationTypesInternal
  HRESULT GetChangesText(BSTR* text) override {
    *text = nullptr;
    // Success with a null text stands for a section without changes.
    return S_OK;
  }
  HRESULT LoadSection(VARIANT) override { return S_OK; }
  // The four field requests are the calls under test. Each leaves one line in the shared record
  // and succeeds, so the tests can compare which request was made, in which order and for which
  // field.
  HRESULT RemoveFieldFromEntityTypes(LONG entity, BSTR field) override { return Record(u"remove from entity", entity, field); }
  HRESULT AddFieldToDefaultRequirementType(LONG entity, BSTR field) override { return Record(u"add to default", entity, field); }
  HRESULT AddFieldToRequirementTypes(LONG entity, BSTR field) override { return Record(u"add to all", entity, field); }
  HRESULT RemoveFieldFromRequirementTypes(LONG entity, BSTR field) override { return Record(u"remove from all", entity, field); }

  // The section contract.
  HRESULT InitializeSection(const CRemApiLinkXPtr&, const CBstr&) override { return S_OK; }
  HRESULT LoadSection(const CBstr&) override { return S_OK; }
  HRESULT GetChangesText(CBstr& changes) override {
    changes = CBstr();
    return S_OK;
  }
  // This section reports itself unchanged, so a change the root sees in these tests comes from
  // another section.
  HRESULT IsSectionChanged(bool& changed) override {
    changed = false;
    return S_OK;
  }
  void SetSectionLink(const CRemApiLinkXPtr&, const CBstr&) override {}
  CCustomizationPartDigest* DigestHolder(const WCHAR*) override { return nullptr; }

  // Static because the root makes the double through MakeTypes and the tests hold no pointer to
  // it. It outlives each test and has to be cleared before the next one.
  static inline std::vector<std::u16string> asked;

 private:
  // The entity becomes one character counted from '0', which is readable for 0 to 9. Entity 0 with
  // RQ_T1 gives "add to default 0 RQ_T1".
  HRESULT Record(const char16_t* what, LONG entity, BSTR field) {
    asked.push_back(std::u16string(what) + u" " + static_cast<char16_t>(u'0' + entity) + u" " + kxtest::Text(field));
    return S_OK;
  }
};

// Hands out one object through two pointers: `object` carries the reference the caller must
// release, `section` is a bare pointer that lives only as long as that reference.
HRESULT MakeTypes(IUnknown** object, CCustomizationSection** section) {
  // The local reference ends with this function, so the AddRef on `object` below is what keeps the
  // double alive.
  CComPtr<TypesDouble> made = kxtest::MakeFake<TypesDouble>();
  *section = made;
  *object = made->GetUnknown();
  (*object)->AddRef();
  return S_OK;
}

// Puts the recording types section into the real root, so that a test sees both the field and what
// the types were asked to do with it.
class FieldsTransientTest : public FieldsRootTest {
 protected:
  void SetUp() override {
    TypesDouble::asked.clear();
    // Installed before the base SetUp runs, so that whatever the base builds already finds this
    // maker.
    seams_.Install(&Global::SetCustomizationSectionMaker, CustomizationSectionId::kTypes, &MakeTypes);
    FieldsRootTest::SetUp();
  }
};

bool Flag(ICustomizationField7* field, HRESULT (ICustomizationField7::*get)(VARIANT_BOOL*)) {
  // 2 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0). A getter that succeeds without writing
  // therefore does not read as true.
  VARIANT_BOOL flag = 2;
  EXPECT_EQ((field->*get)(&flag), S_OK);
  return flag == VARIANT_TRUE;
}

TEST_F(FieldsTransientTest, ATransientFieldIsAVirtualTextAddedToTheDefaultRequirementType) {
  // BUG gets a row of its own so that its refusal further down is about the entity type and not
  // about a table without fields.
  LoadRoot({FieldRow("REQ", "RQ_REQ_NAME", "Name", "char", true, true), FieldRow("BUG", "BG_STATUS", "Status", "char", true, true)});
  CComPtr<IDispatch> object;
  // The call returns a plain IDispatch. The newer field interface with the transient and virtual
  // flags has to be queried from it.
  ASSERT_EQ(fields_->AddTransientField(Bstr(u"REQ"), Bstr(u"RQ_T1"), Bstr(u"T1"), &object), S_OK)
      << kxtest::Utf8(Bstr(kxtest::TakeErrorDescription().c_str()));
  CComPtr<ICustomizationField7> field;
  ASSERT_EQ(object.QueryInterface(&field), S_OK);
  EXPECT_TRUE(Flag(field, &ICustomizationField7::get_NewCreated));
  EXPECT_TRUE(Flag(field, &ICustomizationField7::get_IsVirtual));
  EXPECT_TRUE(Flag(field, &ICustomizationField7::get_IsTransient));
  EXPECT_TRUE(Flag(field, &ICustomizationField7::get_IsActive));
  EXPECT_TRUE(Flag(field, &ICustomizationField7::get_Updated));
  EXPECT_FALSE(Flag(field, &ICustomizationField7::get_VersionControl));
  EXPECT_FALSE(Flag(field, &ICustomizationField7::get_IsRequired));
  kxtest::OutBstr text;
  ASSERT_EQ(field->get_UserColumnType(&text), S_OK);
  EXPECT_EQ(text.Text(), u"char");
  ASSERT_EQ(field->get_UserLabel(&text), S_OK);
  EXPECT_EQ(text.Text(), u"T1");
  LONG size = 0;
  ASSERT_EQ(field->get_FieldSize(&size), S_OK);
  EXPECT_EQ(size, 255);
  // Exactly one request, and for the default type only: adding a transient field does not put it
  // into all requirement types.
  EXPECT_EQ(TypesDouble::asked, std::vector<std::u16string>{u"add to default 0 RQ_T1"});

  // Refused: another table, an existing column, empty arguments.
  struct Case {
    const char16_t *table, *column, *label;
    HRESULT hr;
    const char16_t* description;
  } cases[] = {
      {u"BUG", u"BG_T1", u"T1", kGenError, u"Invalid entity type."},
      {u"REQ", u"rq_t1", u"T1", kGenError, u"Duplicate field name"},
      {u"REQ", u"RQ_REQ_NAME", u"T1", kGenError, u"Duplicate field name"},
      {u"REQ", u"", u"T1", kGenError, u"There are no customization fields for the specified entity."},
      {u"REQ", u"RQ_T2", u"", kGenError, u"There are no customization fields for the specified entity."},
      {u"", u"RQ_T2", u"T2", kGenError, u"There are no customization fields for the specified entity."},
  };
  // The rows run after RQ_T1 was added. "rq_t1" therefore collides with it although the case
  // differs, and RQ_REQ_NAME collides with a loaded column. An empty table, column or label gets
  // the same text as a table without fields.
  for (const Case& c : cases) {
    // A new pointer for each row, so that the last check sees only what this call stored.
    CComPtr<IDispatch> refused;
    EXPECT_EQ(fields_->AddTransientField(Bstr(c.table), Bstr(c.column), Bstr(c.label), &refused), c.hr);
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.description);
    EXPECT_FALSE(refused);
  }
  // Still the one request of the successful add: a refused add does not reach the types section.
  EXPECT_EQ(TypesDouble::asked.size(), 1u);
}

TEST_F(FieldsTransientTest, OnlyTransientFieldsAreRemoved) {
  LoadRoot({FieldRow("REQ", "RQ_REQ_NAME", "Name", "char", true, true)});
  CComPtr<IDispatch> object;
  ASSERT_EQ(fields_->AddTransientField(Bstr(u"REQ"), Bstr(u"RQ_T1"), Bstr(u"T1"), &object), S_OK);
  // A field that is not transient, and a column that does not exist, stay as they are.
  EXPECT_EQ(fields_->RemoveTransientField(Bstr(u"REQ"), Bstr(u"RQ_REQ_NAME")), S_OK);
  // Both calls succeed without doing anything. That they asked nothing of the types shows in the
  // record compared at the end.
  EXPECT_EQ(fields_->RemoveTransientField(Bstr(u"REQ"), Bstr(u"RQ_NONE")), S_OK);
  VARIANT_BOOL exists = VARIANT_FALSE;
  EXPECT_EQ(fields_->get_FieldExists(Bstr(u"REQ"), Bstr(u"RQ_REQ_NAME"), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_TRUE);
  // BUG has no rows in this test, yet the answer is about the entity type, so the refusal does not
  // depend on the table having fields.
  EXPECT_EQ(fields_->RemoveTransientField(Bstr(u"BUG"), Bstr(u"RQ_T1")), kGenError);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Invalid entity type.");

  // Lower case finds both the table and the column. The types are nevertheless told "RQ_T1", the
  // field's stored name and not the caller's spelling.
  EXPECT_EQ(fields_->RemoveTransientField(Bstr(u"req"), Bstr(u"rq_t1")), S_OK);
  EXPECT_EQ(fields_->get_FieldExists(Bstr(u"REQ"), Bstr(u"RQ_T1"), &exists), S_OK);
  EXPECT_EQ(exists, VARIANT_FALSE);
  // The two sides are not symmetric: the field was added to the default type only, but it is
  // removed from all types, since it may have been added to others meanwhile.
  EXPECT_EQ(TypesDouble::asked, (std::vector<std::u16string>{u"add to default 0 RQ_T1", u"remove from all 0 RQ_T1"}));
}

}  // namespace
}  // namespace fieldstest
