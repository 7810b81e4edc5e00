// The read-only sections: the attributes of each entity, the entities metadata and the relations
// model; a failed load keeps what was there.
#include <gtest/gtest.h>

#include <array>

#include "customization/entities_metadata_section.h"
#include "customization/entity_attributes_section.h"
#include "customization/relations_section.h"
#include "customization/section_maker.h"
#include "customization/section_text.h"
#include "framework_lists.h"
#include "kx/com/comptr.h"
#include "support/com_text.h"
#include "support/error_codes.h"
#include "support/error_text.h"

namespace {

using kxtest::Bstr;
using kxtest::OutBstr;

// Holds one section for a test in two forms: object owns the reference, and section is a plain
// pointer that stays valid only as long as object does.
template <class T>
struct Made {
  // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be used
  // in a constructor.
  Made() { EXPECT_EQ(MakeCustomizationSection<T>(&object, &section), S_OK); }
  // The downcast is valid because the maker was asked for exactly this T.
  T* Object() { return static_cast<T*>(section); }
  CComPtr<IUnknown> object;
  CCustomizationSection* section = nullptr;
};

// One record per attribute, read by position: id, name, default value.
CBstr AttributeRecords(std::initializer_list<std::array<const char16_t*, 3>> attributes) {
  CFRec records;
  for (const auto& a : attributes) {
    records.AddItem(u"A", a[0]);
    records.AddItem(u"B", a[1]);
    records.AddItem(u"C", a[2]);
    // Closes the record of one attribute. Without it the items of all attributes would run
    // together and the positions would no longer fit.
    records.WriteRecord();
  }
  return CBstr(records.Buffer());
}

// Builds two levels of text: each entity becomes an item whose value is itself the text of its
// attribute records, and the whole is then wrapped together with the digest.
CBstr AttributesText(const char16_t* digest, std::initializer_list<std::pair<const char16_t*, CBstr>> entities) {
  CFRec data;
  for (const auto& entity : entities) data.AddItem(entity.first, entity.second.GetString());
  return Global::MakeSectionText(digest, data.GetRecordString().GetString());
}

std::u16string DigestOf(CCustomizationSection* section, const char16_t* name) {
  return section->DigestHolder(name)->GetDigest().GetString();
}

// Reads the attributes back through the public list and checks the order, the empty default value
// and the entities that have none.
TEST(EntityAttributesSectionTest, ListsTheAttributesOfEachEntityInTheirOrder) {
  Made<CCustomizationEntityAttributes> made;
  ASSERT_EQ(made.section->LoadSection(AttributesText(
                u"ea-1", {{u"BUG", AttributeRecords({{u"1", u"Severity", u"2-Medium"}, {u"2", u"Owner", u""}})},
                          {u"TEST", CBstr(u"")}})),
            S_OK);
  EXPECT_EQ(DigestOf(made.section, u"EntityAttributes"), u"ea-1");

  CComPtr<IList> list;
  // S_FALSE comes back even though a list is handed out. The code is the same when there is none,
  // so callers have to look at the pointer.
  EXPECT_EQ(made.Object()->GetEntityAttributes(Bstr(u"BUG"), &list), S_FALSE);
  ASSERT_TRUE(list);
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  struct Expected {
    const char16_t* id;
    const char16_t* name;
    const char16_t* value;
  };
  const Expected expected[] = {{u"1", u"Severity", u"2-Medium"}, {u"2", u"Owner", u""}};
  for (LONG i = 0; i < 2; ++i) {
    _variant_t item;
    // List positions start at 1, while the expected array starts at 0.
    ASSERT_EQ(list->get_Item(i + 1, &item), S_OK);
    CComPtr<ICustomizationEntityAttribute> attribute;
    ASSERT_EQ(item.pdispVal->QueryInterface(KxIidOf<ICustomizationEntityAttribute>(),
                                                 reinterpret_cast<void**>(&attribute)),
              S_OK);
    OutBstr text;
    ASSERT_EQ(attribute->get_ID(&text), S_OK);
    EXPECT_EQ(text.Text(), expected[i].id);
    ASSERT_EQ(attribute->get_Name(&text), S_OK);
    EXPECT_EQ(text.Text(), expected[i].name);
    ASSERT_EQ(attribute->get_DefaultValue(&text), S_OK);
    EXPECT_EQ(text.Text(), expected[i].value);
    EXPECT_EQ(attribute->get_Name(nullptr), E_POINTER);
  }

  // An unlisted entity, one whose value holds no record, and another letter case have none.
  for (const char16_t* entity : {u"REQ", u"TEST", u"bug"}) {
    CComPtr<IList> none;
    // Same result code as for a listed entity; only the empty pointer shows that nothing was
    // found.
    EXPECT_EQ(made.Object()->GetEntityAttributes(Bstr(entity), &none), S_FALSE);
    EXPECT_FALSE(none);
  }
  EXPECT_EQ(made.Object()->GetEntityAttributes(Bstr(u"BUG"), nullptr), E_POINTER);

  // Starts as true, so the check passes only if the section itself writes false.
  bool changed = true;
  EXPECT_EQ(made.section->IsSectionChanged(changed), S_OK);
  EXPECT_FALSE(changed);
}

// Loads a good text first and then three bad ones in a row. The entities and the digest must both
// survive, so a load may replace them only once the new text has proved readable.
TEST(EntityAttributesSectionTest, AFailedLoadKeepsTheEntities) {
  Made<CCustomizationEntityAttributes> made;
  ASSERT_EQ(made.section->LoadSection(AttributesText(u"ea-1", {{u"BUG", AttributeRecords({{u"1", u"S", u""}})}})),
            S_OK);
  struct Case {
    const char16_t* text;
    HRESULT result;
    const char16_t* description;
  };
  // Empty and blank texts are refused as arguments and their description is not checked. A text
  // that holds no record gets further and fails with a description.
  for (const Case& c : {Case{u"", E_INVALIDARG, nullptr}, Case{u"   ", E_INVALIDARG, nullptr},
                        Case{u"no record", kxtest::kUnexpected, u"Unexpected empty parameter."}}) {
    // The texts are 0, 3 and 9 characters long, so the length is enough to tell the cases apart in
    // a failure message.
    SCOPED_TRACE(std::u16string(c.text).size());
    EXPECT_EQ(made.section->LoadSection(CBstr(c.text)), c.result);
    if (c.description) {
      EXPECT_EQ(kxtest::TakeErrorDescription(), c.description);
    }
  }
  CComPtr<IList> list;
  EXPECT_EQ(made.Object()->GetEntityAttributes(Bstr(u"BUG"), &list), S_FALSE);
  EXPECT_TRUE(list);
  EXPECT_EQ(DigestOf(made.section, u"EntityAttributes"), u"ea-1");
}

// A section that hands on one text of the server's.
template <class T>
void CheckTextSection(const char16_t* item, HRESULT (T::*get)(BSTR*)) {
  // The steps below share one section and build on each other: the failed loads are checked
  // against the content of the load before them, so their order matters.
  Made<T> made;
  OutBstr value;
  // Before any load the getter succeeds with an empty text instead of reporting an error.
  ASSERT_EQ((made.Object()->*get)(&value), S_OK);
  EXPECT_EQ(value.Text(u"<null>"), u"");
  EXPECT_EQ(DigestOf(made.section, item), u"@$@");

  // DATA is taken as it stands, whatever it holds.
  ASSERT_EQ(made.section->LoadSection(Global::MakeSectionText(u"d-1", u"<model a=\"1\"/>")), S_OK);
  ASSERT_EQ((made.Object()->*get)(&value), S_OK);
  EXPECT_EQ(value.Text(), u"<model a=\"1\"/>");
  EXPECT_EQ(DigestOf(made.section, item), u"d-1");

  // Blank texts and texts without a record fail and keep the content.
  EXPECT_EQ(made.section->LoadSection(CBstr(u"")), E_INVALIDARG);
  EXPECT_EQ(made.section->LoadSection(CBstr(u" ")), E_INVALIDARG);
  EXPECT_EQ(made.section->LoadSection(CBstr(u"no record")), kxtest::kUnexpected);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Unexpected empty parameter.");
  // Read again after all three failures to show that neither the value nor the digest was touched.
  ASSERT_EQ((made.Object()->*get)(&value), S_OK);
  EXPECT_EQ(value.Text(), u"<model a=\"1\"/>");
  EXPECT_EQ(DigestOf(made.section, item), u"d-1");

  // A text without DATA gives an empty value.
  CFRec noData;
  // Only the digest is given. The load still counts as successful, so the earlier model is
  // replaced by an empty value and the digest moves on to the new one.
  noData.AddItem(u"DIGEST", u"d-2");
  ASSERT_EQ(made.section->LoadSection(noData.GetRecordString()), S_OK);
  ASSERT_EQ((made.Object()->*get)(&value), S_OK);
  EXPECT_EQ(value.Text(), u"");
  EXPECT_EQ(DigestOf(made.section, item), u"d-2");
  EXPECT_EQ((made.Object()->*get)(nullptr), E_POINTER);
  // Filled beforehand so that the check shows the section clearing the text, and not just leaving
  // an empty one as it was.
  CBstr changes(u"stale");
  EXPECT_EQ(made.section->GetChangesText(changes), S_OK);
  EXPECT_TRUE(changes.IsEmpty());
}

// Both sections keep a single text and differ only in the item name and the getter, so one set of
// checks serves for both.
TEST(ReadOnlyTextSectionTest, TheRelationsAndTheMetadataHandOnTheirData) {
  CheckTextSection<CCustomizationRelations>(u"Relations", &CCustomizationRelations::get_RelationsModel);
  CheckTextSection<CCustomizationEntitiesMetadata>(u"EntitiesMetadata",
                                                   &CCustomizationEntitiesMetadata::get_EntitiesMetadataXml);
}

}  // namespace
