// The field-record object over its one record: each member's record operation, the corrupted
// record's error, null out pointers, error information, and one object called from several
// threads at once.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "metadata/com_frec.h"
#include "support/com_text.h"
#include "support/error_text.h"

namespace {

// Gives each test a new record object. The helpers check that the call answered S_OK and hand back
// the plain value, so a test that expects a failure has to call frec_ directly.
class ComFrecTest : public testing::Test {
 protected:
  void SetUp() override {
    CComObject<CComFrec>* made = nullptr;
    ASSERT_EQ(CComObject<CComFrec>::CreateInstance(&made), S_OK);
    frec_ = made;
  }

  VARIANT_BOOL Read() {
    // The seed 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that answers S_OK
    // without writing its result fails the comparison in the test.
    VARIANT_BOOL read = 7;
    EXPECT_EQ(frec_->get_ReadRecord(&read), S_OK);
    return read;
  }
  LONG Count() {
    LONG count = -7;
    EXPECT_EQ(frec_->get_NumberOfAttributes(&count), S_OK);
    return count;
  }
  std::u16string Name(LONG position) {
    BSTR name = nullptr;
    EXPECT_EQ(frec_->get_AttributeName(position, &name), S_OK);
    return kxtest::TakeText(name, kxtest::kNull);
  }
  std::u16string ValueAt(LONG position) {
    BSTR value = nullptr;
    EXPECT_EQ(frec_->get_ValuePos(position, &value), S_OK);
    return kxtest::TakeText(value, kxtest::kNull);
  }
  std::u16string Value(const char16_t* name) {
    BSTR value = nullptr;
    EXPECT_EQ(frec_->get_Value(CComBSTR(name), &value), S_OK);
    return kxtest::TakeText(value, kxtest::kNull);
  }
  std::u16string Buffer() {
    BSTR text = nullptr;
    EXPECT_EQ(frec_->get_Buffer(&text), S_OK);
    return kxtest::TakeText(text, kxtest::kNull);
  }
  void Add(const char16_t* name, const char16_t* value) {
    EXPECT_EQ(frec_->AddItem(CComBSTR(name), CComBSTR(value)), S_OK);
  }

  CComPtr<IComFrec> frec_;
};

TEST_F(ComFrecTest, AnEmptyRecordReadsOnceThenNoMore) {
  // Braces with nothing between them still make a record: the first read answers true with zero
  // items, and the second finds the text used up. True means that a record was read, not that it
  // holds anything.
  ASSERT_EQ(frec_->Open(CComBSTR(u"{}")), S_OK);
  EXPECT_EQ(Read(), VARIANT_TRUE);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(Read(), VARIANT_FALSE);
}

TEST_F(ComFrecTest, RecordsReadInTurnAndOpenStartsOver) {
  ASSERT_EQ(frec_->Open(CComBSTR(u"{A:1,B:two}\r\n{C:3}\r\n")), S_OK);
  EXPECT_EQ(Read(), VARIANT_TRUE);
  EXPECT_EQ(Count(), 2);
  // Lower-case b finds the item B, so names match without regard to letter case.
  EXPECT_EQ(Value(u"b"), u"two");
  EXPECT_EQ(Read(), VARIANT_TRUE);
  EXPECT_EQ(Value(u"C"), u"3");
  // The second read replaced the items of the first, so A is gone. A missing name gives S_OK and
  // the empty text; get_IsAttribute tells it from an item whose value is empty.
  EXPECT_EQ(Value(u"A"), u"");
  ASSERT_EQ(frec_->Open(CComBSTR(u"{X:9}")), S_OK);
  // Open drops the items of the last record at once, before anything is read from the new text.
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(Read(), VARIANT_TRUE);
  EXPECT_EQ(Value(u"X"), u"9");
}

TEST_F(ComFrecTest, ItemsOfOneNameKeepTheFirstForValue) {
  Add(u"N", u"first");
  Add(u"n", u"second");
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(Value(u"N"), u"first");
  ASSERT_EQ(frec_->put_Value(CComBSTR(u"N"), CComBSTR(u"changed")), S_OK);
  EXPECT_EQ(ValueAt(0), u"changed");
  EXPECT_EQ(ValueAt(1), u"second");
  // A name not there yet is appended.
  ASSERT_EQ(frec_->put_Value(CComBSTR(u"Other"), CComBSTR(u"x")), S_OK);
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(Name(2), u"Other");
  VARIANT_BOOL is = VARIANT_FALSE;
  EXPECT_EQ(frec_->get_IsAttribute(CComBSTR(u"OTHER"), &is), S_OK);
  EXPECT_EQ(is, VARIANT_TRUE);
  EXPECT_EQ(frec_->get_IsAttribute(CComBSTR(u"none"), &is), S_OK);
  EXPECT_EQ(is, VARIANT_FALSE);
}

// The last item fills the gap, so order is not kept: taking A from A, B, C moves C to position 0
// and gives C, B. Positions noted before a removal may name other items after it.
TEST_F(ComFrecTest, RemovalsMoveTheLastItemIntoThePlace) {
  const struct {
    const char* what;
    HRESULT (*remove)(IComFrec*);
    std::vector<std::u16string> names;
  } cases[] = {
      {"RemoveItem of the first", [](IComFrec* f) { return f->RemoveItem(CComBSTR(u"a")); }, {u"C", u"B"}},
      {"RemoveItemPos 1", [](IComFrec* f) { return f->RemoveItemPos(1); }, {u"A", u"C"}},
      {"RemoveItem of the last", [](IComFrec* f) { return f->RemoveItem(CComBSTR(u"C")); }, {u"A", u"B"}},
      {"RemoveItem of none", [](IComFrec* f) { return f->RemoveItem(CComBSTR(u"Z")); }, {u"A", u"B", u"C"}},
      {"RemoveItemPos outside", [](IComFrec* f) { return f->RemoveItemPos(3); }, {u"A", u"B", u"C"}},
      {"RemoveItemPos -1", [](IComFrec* f) { return f->RemoveItemPos(-1); }, {u"A", u"B", u"C"}},
      {"ClearItemList", [](IComFrec* f) { return f->ClearItemList(); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One object serves all the cases, so what the case before left has to go first.
    ASSERT_EQ(frec_->ClearItemList(), S_OK);
    Add(u"A", u"1");
    Add(u"B", u"2");
    Add(u"C", u"3");
    // S_OK is expected from the rows that remove nothing too: an unknown name and the positions 3
    // and -1 are no errors.
    EXPECT_EQ(c.remove(frec_), S_OK);
    std::vector<std::u16string> names;
    for (LONG i = 0; i < Count(); ++i) names.push_back(Name(i));
    EXPECT_EQ(names, c.names);
  }
}

TEST_F(ComFrecTest, PositionsOutsideTheListChangeNothingAndReadEmpty) {
  Add(u"A", u"1");
  Add(u"B", u"2");
  Add(u"C", u"3");
  // Three items take positions 0 to 2. A put at 5 or -1 answers S_OK but neither changes an item
  // nor grows the list.
  EXPECT_EQ(frec_->put_AttributeName(5, CComBSTR(u"Z")), S_OK);
  EXPECT_EQ(frec_->put_ValuePos(5, CComBSTR(u"z")), S_OK);
  EXPECT_EQ(frec_->put_AttributeName(-1, CComBSTR(u"Z")), S_OK);
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(Name(5), u"");
  EXPECT_EQ(ValueAt(-1), u"");
  BSTR record = nullptr;
  ASSERT_EQ(frec_->get_RecordString(&record), S_OK);
  // A comma follows each item but the last, and a line break stands after both braces.
  EXPECT_EQ(kxtest::TakeText(record), u"{\r\nA:1,\r\nB:2,\r\nC:3\r\n}\r\n");
  // Inside it a rename keeps the value, a value put keeps the name.
  EXPECT_EQ(frec_->put_AttributeName(1, CComBSTR(u"Renamed")), S_OK);
  EXPECT_EQ(frec_->put_ValuePos(2, CComBSTR(u"three")), S_OK);
  EXPECT_EQ(Value(u"renamed"), u"2");
  EXPECT_EQ(Name(2), u"C");
  EXPECT_EQ(ValueAt(2), u"three");
  LONG position = 7;
  EXPECT_EQ(frec_->get_AttributePosition(CComBSTR(u"C"), &position), S_OK);
  EXPECT_EQ(position, 2);
  // B was renamed above, so its old name is no longer found; that is position -1 with S_OK, not a
  // failure.
  EXPECT_EQ(frec_->get_AttributePosition(CComBSTR(u"B"), &position), S_OK);
  EXPECT_EQ(position, -1);
}

TEST_F(ComFrecTest, WriteRecordAppendsAfterTheOpenedTextAndEmptiesTheItems) {
  ASSERT_EQ(frec_->Open(CComBSTR(u"{A:1}\r\n")), S_OK);
  Add(u"B", u"2");
  ASSERT_EQ(frec_->WriteRecord(), S_OK);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(Buffer(), u"{A:1}\r\n{\r\nB:2\r\n}\r\n");
  // Writing does not move the place reading has reached: the first read still answers the opened
  // record, the second the appended one.
  EXPECT_EQ(Read(), VARIANT_TRUE);
  EXPECT_EQ(Value(u"A"), u"1");
  EXPECT_EQ(Read(), VARIANT_TRUE);
  EXPECT_EQ(Value(u"B"), u"2");
}

TEST_F(ComFrecTest, ACorruptedRecordFailsKeepsWhatWasReadAndReadingGoesOn) {
  // B has no colon and no value, which makes the first record corrupted; the second is well
  // formed.
  ASSERT_EQ(frec_->Open(CComBSTR(u"{A:1,B}{C:3}")), S_OK);
  VARIANT_BOOL read = 7;
  EXPECT_EQ(frec_->get_ReadRecord(&read), static_cast<HRESULT>(0x8004139Cu));
  EXPECT_EQ(kxtest::TakeErrorDescription(),
            u"The data in the Frec is corrupted , most likely invalid data was inserted in the open operation");
  // The out value is left as it was on failure, so a caller has to go by the HRESULT.
  EXPECT_EQ(read, 7);
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(Value(u"A"), u"1");
  // The failed read stepped past the whole broken record, so the next one starts at {C:3}.
  EXPECT_EQ(Read(), VARIANT_TRUE);
  EXPECT_EQ(Value(u"C"), u"3");
}

TEST_F(ComFrecTest, NullOutPointersAndErrorInformation) {
  EXPECT_EQ(frec_->get_ReadRecord(nullptr), E_POINTER);
  EXPECT_EQ(frec_->get_RecordString(nullptr), E_POINTER);
  EXPECT_EQ(frec_->get_Buffer(nullptr), E_POINTER);
  EXPECT_EQ(frec_->get_Value(CComBSTR(u"A"), nullptr), E_POINTER);
  EXPECT_EQ(frec_->get_ValuePos(0, nullptr), E_POINTER);
  EXPECT_EQ(frec_->get_IsAttribute(CComBSTR(u"A"), nullptr), E_POINTER);
  EXPECT_EQ(frec_->get_NumberOfAttributes(nullptr), E_POINTER);
  EXPECT_EQ(frec_->get_AttributeName(0, nullptr), E_POINTER);
  EXPECT_EQ(frec_->get_AttributePosition(CComBSTR(u"A"), nullptr), E_POINTER);
  // Null texts in: a null name matches nothing, a null value is the empty text.
  EXPECT_EQ(frec_->AddItem(CComBSTR(u"N"), nullptr), S_OK);
  EXPECT_EQ(Value(u"N"), u"");
  EXPECT_EQ(frec_->RemoveItem(nullptr), S_OK);
  EXPECT_EQ(Count(), 1);

  CComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(frec_->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(KxIidOf<IComFrec>()), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
  // The table is compared entry by entry in this order, and the entry after the last must have a
  // null query, which marks the end.
  const IID order[] = {KxIidOf<IComFrec>(), IID_IDispatch, IID_ISupportErrorInfo};
  const KxComMapEntry* entries = CComFrec::_GetEntries();
  for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(entries[i].iid, order[i]) << i;
  EXPECT_EQ(entries[std::size(order)].query, nullptr);
}

// Writers and readers on one object: each member runs whole under the object's lock, so every
// record a reader sees in the buffer is complete.
TEST_F(ComFrecTest, ThreadsCallingOneObjectSeeWholeRecords) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kRounds; ++i) {
        if (t % 2 == 0) {
          // The lock covers one call, not these three together. Another thread may remove or write
          // the item in between, so a record can come out with no item or with several;
          // WriteRecord still appends one record each time, which the final count relies on.
          frec_->AddItem(CComBSTR(u"K"), CComBSTR(u"v"));
          frec_->put_Value(CComBSTR(u"K"), CComBSTR(u"w"));
          frec_->WriteRecord();
        } else {
          BSTR text = nullptr;
          // A failed ASSERT here leaves the lambda, and so ends this thread's rounds but not the
          // others.
          ASSERT_EQ(frec_->get_Buffer(&text), S_OK);
          const std::u16string buffer = kxtest::TakeText(text);
          ASSERT_TRUE(buffer.empty() || buffer.substr(buffer.size() - 3) == u"}\r\n");
          LONG count = 0;
          frec_->get_NumberOfAttributes(&count);
          frec_->RemoveItemPos(0);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::u16string buffer = Buffer();
  size_t records = 0;
  // Neither K, v nor w holds a brace, so each opening brace stands for one record: two writing
  // threads of 200 rounds make 400.
  for (size_t at = buffer.find(u'{'); at != std::u16string::npos; at = buffer.find(u'{', at + 1)) ++records;
  EXPECT_EQ(records, static_cast<size_t>(kThreads / 2 * kRounds));
}

}  // namespace
