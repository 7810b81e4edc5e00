// The record of one new link (AddNewLinkRecord): which id goes into which column, the owner
// table as the factory holds it, one NEW_VALUES record per call.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bug_link_fixture.h"
#include "runtime/records/cfrec.h"

namespace {

using linktest::LinkFactoryTest;

// Checks the request text that AddNewLinkRecord builds for one new link. Each test binds a factory
// to an owner, lets it append to a CFRec, and parses the buffer again. The parsing has two levels:
// RecordsOf splits the request into records, and LinkRecord reads the NEW_VALUES text inside a
// record as a record of its own. Attributes keeps names and values in the order written, so the
// comparisons cover column order as well as content.
typedef std::vector<std::pair<std::u16string, std::u16string>> Attributes;

Attributes AttributesOf(const CFRec& record) {
  Attributes attributes;
  for (int i = 0; i < record.GetNumberOfAttributes(); ++i)
    attributes.emplace_back(record.GetAttributeName(i), record.GetValuePos(i));
  return attributes;
}

// The records of a request text, each with its attributes in order.
std::vector<Attributes> RecordsOf(const WCHAR* text) {
  std::vector<Attributes> records;
  CFRec request(text);
  while (request.ReadRecord() == 1) records.push_back(AttributesOf(request));
  return records;
}

// Expects the text to hold a record. If it holds none, the failure is reported and the comparison
// with the expected attributes then fails as well.
Attributes LinkRecord(const std::u16string& text) {
  CFRec link(text.c_str());
  EXPECT_EQ(link.ReadRecord(), 1);
  return AttributesOf(link);
}

class LinkRecordTest : public LinkFactoryTest {};

// For an owner that is not a defect, the linked id goes to LN_BUG_ID whatever its size: REQ 3
// given 9 writes entity 3, bug 9. For a defect owner the two ids are ordered: 40 given 12 and 12
// given 40 both write entity 40, bug 12. The comparison is signed, so -1 goes to the bug side
// ahead of 0, and the owner table is matched without regard to case but written as held ("bug").
TEST_F(LinkRecordTest, TheLinkedDefectIdGoesByTheOwnerAndTheSmallerDefectIdIsTheBugSide) {
  const struct {
    const WCHAR* ownerTable;
    LONG ownerId;
    LONG linkedId;
    Attributes expected;
  } cases[] = {
      {u"TEST", 17, 5, {{u"LN_ENTITY_ID", u"17"}, {u"LN_BUG_ID", u"5"}, {u"LN_ENTITY_TYPE", u"TEST"}}},
      {u"BUG", 40, 12, {{u"LN_ENTITY_ID", u"40"}, {u"LN_BUG_ID", u"12"}, {u"LN_ENTITY_TYPE", u"BUG"}}},
      {u"BUG", 12, 40, {{u"LN_ENTITY_ID", u"40"}, {u"LN_BUG_ID", u"12"}, {u"LN_ENTITY_TYPE", u"BUG"}}},
      {u"bug", 20, 50, {{u"LN_ENTITY_ID", u"50"}, {u"LN_BUG_ID", u"20"}, {u"LN_ENTITY_TYPE", u"bug"}}},
      {u"BUG", 7, 7, {{u"LN_ENTITY_ID", u"7"}, {u"LN_BUG_ID", u"7"}, {u"LN_ENTITY_TYPE", u"BUG"}}},
      {u"BUG", -1, 0, {{u"LN_ENTITY_ID", u"0"}, {u"LN_BUG_ID", u"-1"}, {u"LN_ENTITY_TYPE", u"BUG"}}},
      {u"BUG", 3, -5, {{u"LN_ENTITY_ID", u"3"}, {u"LN_BUG_ID", u"-5"}, {u"LN_ENTITY_TYPE", u"BUG"}}},
      {u"REQ", 3, 9, {{u"LN_ENTITY_ID", u"3"}, {u"LN_BUG_ID", u"9"}, {u"LN_ENTITY_TYPE", u"REQ"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.ownerTable) + " " + std::to_string(c.ownerId) + " given " + std::to_string(c.linkedId));
    CAll2BugLinkFactory& factory = Bind<CAll2BugLinkFactory>(2, _variant_t(c.ownerId), c.ownerTable);
    CFRec request;
    factory.AddNewLinkRecord(c.linkedId, request);
    const std::vector<Attributes> records = RecordsOf(request.Buffer());
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].size(), 1u);
    EXPECT_EQ(records[0][0].first, u"NEW_VALUES");
    EXPECT_EQ(LinkRecord(records[0][0].second), c.expected);
  }
}

TEST_F(LinkRecordTest, EachCallWritesOneRecordAndTakesThePendingAttributesAheadOfItsLink) {
  CBug2OthersLinkFactory& factory = Bind<CBug2OthersLinkFactory>(2, _variant_t(20), u"BUG");
  CFRec request;
  // Leaves an attribute in the record without closing it, so that the first call has something
  // pending to take along.
  request.AddItem(u"X", u"pending");
  factory.AddNewLinkRecord(5, request);
  factory.AddNewLinkRecord(42, request);
  EXPECT_EQ(request.GetNumberOfAttributes(), 0) << "nothing left pending";
  const std::vector<Attributes> records = RecordsOf(request.Buffer());
  ASSERT_EQ(records.size(), 2u);
  ASSERT_EQ(records[0].size(), 2u);
  EXPECT_EQ(records[0][0], std::make_pair(std::u16string(u"X"), std::u16string(u"pending")));
  EXPECT_EQ(records[0][1].first, u"NEW_VALUES");
  EXPECT_EQ(LinkRecord(records[0][1].second),
            (Attributes{{u"LN_ENTITY_ID", u"20"}, {u"LN_BUG_ID", u"5"}, {u"LN_ENTITY_TYPE", u"BUG"}}));
  // The pending X was used up by the first record, so the second holds its link alone. Here the
  // given id 42 exceeds the owner's 20, which makes the owner the bug side.
  ASSERT_EQ(records[1].size(), 1u);
  EXPECT_EQ(LinkRecord(records[1][0].second),
            (Attributes{{u"LN_ENTITY_ID", u"42"}, {u"LN_BUG_ID", u"20"}, {u"LN_ENTITY_TYPE", u"BUG"}}));
}

}  // namespace
