// The records of the connection's services: attachments and mail requests, the run purge, and
// the text of the mail conditions with its save record.
#include <gtest/gtest.h>

#include <functional>

#include "connection/mail_condition_records.h"
#include "connection/mail_records.h"
#include "connection/run_purge_record.h"
#include "kx/com/comvariant.h"
#include "kx/comerror.h"
#include "kx/oledate.h"
#include "kx/safearray.h"
#include "record_texts.h"
#include "runtime/errors/gen_exception.h"
#include "runtime_errors.h"

using connection_test::Items;
using connection_test::RecordsText;

namespace {

// The items of every record of the text.
std::vector<Items> RecordsOf(const CBstr& text) {
  // CFRec walks the text one record at a time. A return other than 1 ends the loop and keeps the
  // records read so far, so a caller that expects a certain number must compare the whole result,
  // as the tests here do.
  std::vector<Items> records;
  CFRec record(text);
  while (record.ReadRecord() == 1) {
    // Each record gets its own list, so a record without items still adds an empty entry. That is
    // why the checks for "nothing" accept either no record or a first record that is empty.
    Items items;
    for (int i = 0; i < record.GetNumberOfAttributes(); ++i)
      items.emplace_back(record.GetAttributeName(i), record.GetValuePos(i));
    records.push_back(items);
  }
  return records;
}

// An array of VARIANT texts with the lower bound; count may be 0.
SAFEARRAY* TextArray(LONG lower, const std::vector<std::u16string>& texts) {
  // The bound takes the element count first and the lower bound second. With no texts the count is
  // 0, which gives a valid array that has no elements.
  SAFEARRAYBOUND bound{static_cast<ULONG>(texts.size()), lower};
  SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bound);
  for (size_t i = 0; i < texts.size(); ++i) {
    // SafeArrayPutElement expects the index in the array's own bounds, not an offset from zero:
    // with lower 1, the first text goes to index 1.
    LONG index = lower + static_cast<LONG>(i);
    CComVariant value(texts[i].c_str());
    // The array stores its own copy of the VARIANT, so value may be destroyed at the end of each
    // round. The finished array belongs to the caller, who must destroy it.
    EXPECT_EQ(SafeArrayPutElement(array, &index, &value), S_OK);
  }
  return array;
}

// Turns the two exception types into one number, so a test can compare either with the code it
// expects. The result is 0 when nothing is raised; an exception of another type passes through and
// fails the test.
LONG CodeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const CGenException& error) {
    return error.Code();
  } catch (const _com_error& error) {
    return error.Error();
  }
  return 0;
}

TEST(AttachmentRecord, ItemsAreNamedByTheirIndexFromTheLowerBound) {
  VARIANT value;
  value.vt = VT_ARRAY | VT_VARIANT;
  // The lower bound of 1 is what makes the item names run "1", "2", "3".
  value.parray = TextArray(1, {u"a.txt", u"b.txt", u"c.txt"});
  const Items expected = {{u"1", u"a.txt"}, {u"2", u"b.txt"}, {u"3", u"c.txt"}};
  EXPECT_EQ(RecordsOf(MailRecords::AttachmentRecord(value)), std::vector<Items>{expected});
  // By reference, and through a VARIANT that refers to the VARIANT.
  VARIANT byRef;
  byRef.vt = VT_BYREF | VT_ARRAY | VT_VARIANT;
  // byRef and outer only point at value and its array, without a copy. All three forms must give
  // the same record, and value must stay alive and unchanged until the last of them is read.
  byRef.pparray = &value.parray;
  EXPECT_EQ(RecordsOf(MailRecords::AttachmentRecord(byRef)), std::vector<Items>{expected});
  VARIANT outer;
  outer.vt = VT_BYREF | VT_VARIANT;
  outer.pvarVal = &value;
  EXPECT_EQ(RecordsOf(MailRecords::AttachmentRecord(outer)), std::vector<Items>{expected});
  // A plain VARIANT has no destructor, so the array is freed by hand, and just once, although
  // three VARIANTs led to it.
  SafeArrayDestroy(value.parray);
}

TEST(AttachmentRecord, OtherValuesGiveAnEmptyRecordAndBadArraysFail) {
  CComVariant missing;
  // VT_ERROR with DISP_E_PARAMNOTFOUND is how Automation passes an optional argument that was left
  // out, so it has to count as "no attachments" and not as an error.
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  const CComVariant others[] = {CComVariant(), missing, CComVariant(u"x.txt"), CComVariant(static_cast<LONG>(3))};
  for (const CComVariant& value : others) {
    const std::vector<Items> records = RecordsOf(MailRecords::AttachmentRecord(value));
    EXPECT_TRUE(records.empty() || records[0].empty()) << value.vt;
  }
  VARIANT empty;
  empty.vt = VT_ARRAY | VT_VARIANT;
  // An array without elements is not treated like a missing argument: it is refused with its own
  // code, unlike the empty VARIANT above.
  empty.parray = TextArray(0, {});
  EXPECT_EQ(CodeOf([&] { MailRecords::AttachmentRecord(empty); }), KxOLE_INVALID_PARAM_NUM);
  SafeArrayDestroy(empty.parray);
  VARIANT nullRef;
  nullRef.vt = VT_BYREF | VT_VARIANT;
  nullRef.pvarVal = nullptr;
  EXPECT_EQ(CodeOf([&] { MailRecords::AttachmentRecord(nullRef); }), E_POINTER);
}

TEST(MailRequest, ItemsInOrderAndOnlyBit4000AddsAnItem) {
  struct Case {
    LONG option;
    bool async;
    bool ownerItem;
  };
  // The options surround bit 0x4000: 0x3FFF sets all the bits below it, 0xFFFFBFFF sets all but
  // that bit, and 0x4001 adds another bit to it. The async flag varies separately, to show that it
  // decides ASYNC_MAIL_ENABLED but not the owner item.
  for (Case c : {Case{0, false, false}, Case{0x4000, true, true}, Case{0x3FFF, false, false},
                 Case{static_cast<LONG>(0xFFFFBFFF), true, false}, Case{0x4001, false, true}}) {
    CFRec request;
    MailRecords::MailFields fields{u"to@x", u"cc@x", u"bob", u"Hi", u"Body", c.option, c.async};
    // The attachment record is handed over as finished text and becomes the value of one item. Its
    // line breaks and braces must come back unchanged when the outer record is read.
    MailRecords::AddMailItems(request, fields, CBstr(u"{\r\n}\r\n"));
    Items expected = {{u"TO", u"to@x"},       {u"CC", u"cc@x"},
                      {u"FROM", u"bob"},      {u"SUBJECT", u"Hi"},
                      {u"MESSAGE", u"Body"},  {u"ATTACHMENT", u"{\r\n}\r\n"},
                      {u"ASYNC_MAIL_ENABLED", c.async ? u"Y" : u"N"}};
    // The owner item comes last. The comparison is of ordered lists, so an item in another place
    // fails as a missing one does.
    if (c.ownerItem) expected.emplace_back(u"SEND_TO_OWNER_ON_ASYNC_FAIL", u"Y");
    EXPECT_EQ(RecordsOf(request.GetRecordString()), std::vector<Items>{expected}) << c.option;
  }
}

TEST(RunPurgeRecord, DateUnitChoosesTheItems) {
  DATE date = 0;
  // The third field is the day of the week, which the conversion ignores; the day of the month is
  // the 5 after it. The date is therefore 5 March 2024, expected below as "3/5/2024", month first
  // and without leading zeros.
  SYSTEMTIME day{2024, 3, 0, 5, 0, 0, 0, 0};
  ASSERT_TRUE(SystemTimeToVariantTime(&day, &date));
  CComVariant asDate;
  asDate.vt = VT_DATE;
  asDate.date = date;
  CComVariant days(static_cast<LONG>(30));
  CComVariant daysText(u"12");
  // A floating-point value is neither a date, a whole number nor a text. The record then carries
  // no age item at all and goes straight to RUNS.
  CComVariant other(1.5);
  struct Case {
    const VARIANT* unit;
    LONG unitCount;
    bool stepsOnly;
    Items tail;  // after IDS, KEEPLAST and UNITS
  };
  // The type of the unit picks the item: a date gives OLDERDATE, a number or a text gives
  // OLDERTHAN. In the steps-only case STEPS_ONLY comes before the date and KXDATE_PURGE is absent.
  // The third case shows that a unit count of 5 alone does not bring KXDATE_PURGE.
  const Case cases[] = {
      {&asDate, 5, false, {{u"OLDERDATE", u"3/5/2024"}, {u"KXDATE_PURGE", u"5"}, {u"RUNS", u"R"}}},
      {&asDate, 3, true, {{u"STEPS_ONLY", u"Y"}, {u"OLDERDATE", u"3/5/2024"}, {u"RUNS", u"R"}}},
      {&days, 5, false, {{u"OLDERTHAN", u"30"}, {u"RUNS", u"R"}}},
      {&daysText, 2, false, {{u"OLDERTHAN", u"12"}, {u"RUNS", u"R"}}},
      {&other, 2, false, {{u"RUNS", u"R"}}},
  };
  for (const Case& c : cases) {
    // The request holds a pointer to the unit VARIANT, so the variants declared above must outlive
    // it.
    RunPurge::Request request{u"1,2", u"R", 4, c.unit, c.unitCount, c.stepsOnly};
    Items expected = {{u"IDS", u"1,2"}, {u"KEEPLAST", u"4"}, {u"UNITS", CBstr(static_cast<int>(c.unitCount)).GetString()}};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(RecordsOf(RunPurge::RecordText(request)), std::vector<Items>{expected}) << c.unitCount;
  }
  CComVariant badDate;
  badDate.vt = VT_DATE;
  // OLE dates end with the year 9999, just under three million days, so 1e12 cannot be converted.
  // The failure must surface as an invalid parameter instead of a wrong date in the record.
  badDate.date = 1e12;
  RunPurge::Request request{u"", u"", 0, &badDate, 0, false};
  EXPECT_EQ(CodeOf([&] { RunPurge::RecordText(request); }), KxOLE_INVALID_PARAM);
}

TEST(RunPurgeRecord, ReplyNamesRunsAndTests) {
  // The reply is nested: the run records and the test records are each written as a text of their
  // own, then stored as values of a single outer record.
  const CBstr runs = RecordsText({{{u"ID", u"7"}}, {{u"ID", u"9"}}});
  // The ID is split at "~": the first part, 12, becomes the test instance and the second, 34, the
  // test.
  const CBstr tests = RecordsText({{{u"ID", u"12~34~0"}}});
  const CBstr reply = RecordsText({{{u"RUNS", kxtest::Text(runs)}, {u"TSTESTS", kxtest::Text(tests)}}});
  std::vector<LONG> runNumbers;
  std::vector<RunPurge::PurgedTest> purged;
  RunPurge::ReadReply(reply, runNumbers, purged);
  EXPECT_EQ(runNumbers, (std::vector<LONG>{7, 9}));
  ASSERT_EQ(purged.size(), 1u);
  EXPECT_EQ(purged[0].testInstance, 12);
  EXPECT_EQ(purged[0].test, 34);
}

using namespace MailConditionRecords;

// Flattens the records to name and value pairs in their stored order, so the comparisons also
// check where the Changed item stands.
std::vector<Items> ItemsOf(const std::vector<Record>& records) {
  std::vector<Items> out;
  for (const Record& record : records) {
    Items items;
    for (const Item& item : record) items.emplace_back(item.name.GetString(), item.value.GetString());
    out.push_back(items);
  }
  return out;
}

TEST(MailConditionText, PutAndDeleteMarkTheConditions) {
  // A stored group name carries a leading "@", a user name does not. The second argument of Key
  // tells them apart: true is a user, false a group, so the key for "testers" finds "@Testers".
  // Letter case is ignored, and a match keeps the stored spelling, here "bob".
  std::vector<Record> records = Read(RecordsText({{{u"MC_USER", u"bob"}, {u"MC_CONDITION", u"r1"}},
                                                  {{u"MC_USER", u"@Testers"}, {u"MC_CONDITION", u"r2"}}}));
  PutCondition(records, Key(u"BOB", true), CBstr(u"r3"));        // existing: changed
  PutCondition(records, Key(u"Dev", false), CBstr(u"r4"));       // new group: added
  // The mark must stay "A": with "Y" the save record would list this new condition among the
  // changed ones.
  PutCondition(records, Key(u"Dev", false), CBstr(u"r5"));       // added stays added
  DeleteCondition(records, Key(u"testers", false));              // existing: deleted
  // The appended record has no MC_CONDITION, just the name and the "D" mark.
  DeleteCondition(records, Key(u"ann", true));                   // unknown: a deleted record
  EXPECT_EQ(ItemsOf(records),
            (std::vector<Items>{{{u"MC_USER", u"bob"}, {u"MC_CONDITION", u"r3"}, {u"Changed", u"Y"}},
                                {{u"MC_USER", u"@Testers"}, {u"MC_CONDITION", u"r2"}, {u"Changed", u"D"}},
                                {{u"MC_USER", u"@Dev"}, {u"MC_CONDITION", u"r5"}, {u"Changed", u"A"}},
                                {{u"MC_USER", u"ann"}, {u"Changed", u"D"}}}));
  PutCondition(records, Key(u"Testers", false), CBstr(u"r6"));   // a deleted one comes back changed
  EXPECT_EQ(ValueOf(records[1], u"Changed").GetString(), std::u16string(u"Y"));
  // The text round trip keeps everything.
  EXPECT_EQ(ItemsOf(Read(Write(records))), ItemsOf(records));
}

TEST(MailConditionText, SaveRecordGroupsTheChanges) {
  // The marks are recognised in either letter case, and the record of "d", which has none, must
  // not reach the save record.
  const std::vector<Record> records = Read(RecordsText({{{u"MC_USER", u"a"}, {u"Changed", u"A"}},
                                                        {{u"MC_USER", u"b"}, {u"Changed", u"y"}},
                                                        {{u"MC_USER", u"c"}, {u"Changed", u"d"}},
                                                        {{u"MC_USER", u"d"}},
                                                        {{u"MC_USER", u"e"}, {u"Changed", u"A"}}}));
  const std::vector<Items> save = RecordsOf(SaveRecord(records));
  ASSERT_EQ(save.size(), 1u);
  ASSERT_EQ(save[0].size(), 3u);
  EXPECT_EQ(save[0][0].first, u"AddValue");
  EXPECT_EQ(save[0][1].first, u"Value");
  EXPECT_EQ(save[0][2].first, u"DelValue");
  // Records with the same mark are collected in one text in their original order, even when others
  // stand between them, as with "a" and "e". Their items, the mark included, are copied as they
  // are.
  EXPECT_EQ(RecordsOf(CBstr(save[0][0].second.c_str())),
            (std::vector<Items>{{{u"MC_USER", u"a"}, {u"Changed", u"A"}}, {{u"MC_USER", u"e"}, {u"Changed", u"A"}}}));
  EXPECT_EQ(RecordsOf(CBstr(save[0][1].second.c_str())), (std::vector<Items>{{{u"MC_USER", u"b"}, {u"Changed", u"y"}}}));
  EXPECT_EQ(RecordsOf(CBstr(save[0][2].second.c_str())), (std::vector<Items>{{{u"MC_USER", u"c"}, {u"Changed", u"d"}}}));
  // Nothing changed: an empty record.
  const std::vector<Items> none = RecordsOf(SaveRecord(Read(RecordsText({{{u"MC_USER", u"d"}}}))));
  EXPECT_TRUE(none.empty() || none[0].empty());
}

}  // namespace
