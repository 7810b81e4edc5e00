// The fields section on several threads: readers of fields, by-code values and the system-field
// definitions while another thread reloads the section, a third sets labels of step twins and a
// fourth commits. Each reader sees one whole load, and nothing deadlocks.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "customization/fields_definitions.h"
#include "fields_fixture.h"
#include "support/thread_waiting.h"

namespace fieldstest {
namespace {

using kxtest::Bstr;

// One load: every field's edit mask is the load's mark, so a reader can tell loads apart.
std::string SectionOf(const std::string& mark) {
  // The text holds 30 numbered fields for each of three tables and BG_PRIORITY, 91 in all. The
  // reader thread checks that total, so a change to the rows here needs the same change there.
  std::vector<FieldsRow> rows;
  for (int n = 1; n <= 30; ++n) {
    const std::string number = (n < 10 ? "0" : "") + std::to_string(n);
    rows.push_back(FieldRow("BUG", "BG_USER_" + number, "Bug " + number, "char", true, false, {{"SF_EDIT_MASK", mark}}));
    rows.push_back(FieldRow("STEP", "ST_USER_" + number, "Step " + number, "char", true, false, {{"SF_EDIT_MASK", mark}}));
    rows.push_back(
        FieldRow("DESSTEPS", "DS_USER_" + number, "Step " + number, "char", true, false, {{"SF_EDIT_MASK", mark}}));
  }
  // This row gives each load a reference table to ask for, so code 5 of PRIORITIES can be found
  // whichever load is in place.
  rows.push_back(FieldRow("BUG", "BG_PRIORITY", "Priority", "number", true, true,
                          {{"SF_EDIT_MASK", mark},
                           {"SF_REFERENCE_TABLE", "PRIORITIES"},
                           {"SF_REFERENCE_NAME_COLUMN", "PR_NAME"},
                           {"SF_REFERENCE_ID_COLUMN", "PR_ID"}}));
  return kxtest::FieldsSectionText("f-" + mark, rows);
}

class FieldsThreadTest : public FieldsRootTest {};

TEST_F(FieldsThreadTest, ReadersSeeWholeLoadsWhileOthersReloadSetTwinsAndCommit) {
  // Handlers take the place of queued answers because the number and order of the calls depend on
  // how the threads interleave.
  Server().SetCallHandler("GetByCodeValue", [](const kxtest::ServerCall&) {
    return kxtest::TextAnswer(kxtest::ByCodeAnswerRecord("PRIORITIES", "PR_NAME", {{1, "Low"}, {5, "High"}}));
  });
  // A commit's answer brings the section again.
  Server().SetCallHandler("SetProjectCustomizationData", [](const kxtest::ServerCall&) {
    return kxtest::TextAnswer(CustomizationAnswer(SectionOf("C")));
  });
  // The root is first made with no rows. Load A then goes straight into the section before any
  // thread starts, so BG_PRIORITY is there from the reader's first round.
  LoadRoot({});
  CCustomizationFields* section = dynamic_cast<CCustomizationFields*>(fields_.p);
  ASSERT_NE(section, nullptr);
  ASSERT_EQ(section->LoadSection(CBstr(U16(SectionOf("A")).c_str())), S_OK);
  ConnectActionPermission();
  connection_.object->service->answer = 2;
  CComPtr<IByCodeCustomization> byCode;
  ASSERT_EQ(fields_.QueryInterface(&byCode), S_OK);

  constexpr int kRounds = 40;
  // The threads only count what goes wrong; the expectations run on the main thread after the
  // joins.
  std::atomic<int> finished{0};
  std::atomic<int> mixedLoads{0};
  std::atomic<int> readFailures{0};
  std::atomic<int> setFailures{0};
  std::atomic<int> commitFailures{0};

  std::thread reloader([&] {
    const CBstr texts[] = {CBstr(U16(SectionOf("A")).c_str()), CBstr(U16(SectionOf("B")).c_str())};
    for (int i = 0; i < kRounds; ++i) {
      // A failed reload is counted with the read failures, so that counter does not point at the
      // reader alone.
      if (FAILED(section->LoadSection(texts[i % 2]))) ++readFailures;
    }
    ++finished;
  });
  std::thread reader([&] {
    for (int i = 0; i < kRounds; ++i) {
      CComPtr<IDispatch> field;
      if (fields_->get_Field(Bstr(u"BUG"), Bstr(u"BG_PRIORITY"), &field) != S_OK) ++readFailures;
      _variant_t value;
      if (byCode->CodeToValue(Bstr(u"PRIORITIES"), Bstr(u"PR_NAME"), 5, &value) != S_OK) ++readFailures;
      CComPtr<IFieldDefinitions> definitions;
      // The look-ups above may each meet a different load. These definitions are opened once a
      // round and must come from a single load: the first mask read becomes the mark, and a field
      // with another mask counts as mixed. The setter changes labels only, so it cannot disturb
      // this.
      if (Global::OpenCustomizationFieldDefinitions(ServerLink(), &definitions) != S_OK) {
        ++readFailures;
        continue;
      }
      std::vector<CBstr> tables;
      definitions->GetTableNames(tables);
      CBstr mark;
      bool first = true;
      size_t count = 0;
      for (const CBstr& table : tables) {
        std::vector<CComPtr<IFieldDefinition>> defined;
        definitions->GetFields(table, defined);
        for (const CComPtr<IFieldDefinition>& one : defined) {
          CBstr editMask;
          one->ReadColumn(3, editMask);  // SF_EDIT_MASK
          if (first) mark = editMask;
          if (!first && editMask.Compare(mark.GetString()) != 0) ++mixedLoads;
          first = false;
          ++count;
        }
      }
      // 3 tables of 30 fields and BG_PRIORITY make 91. This catches a load seen in part, even if
      // all its masks agree.
      if (count != 91) ++readFailures;
    }
    ++finished;
  });
  std::thread setter([&] {
    for (int i = 0; i < kRounds; ++i) {
      CComPtr<IDispatch> object;
      if (fields_->get_Field(Bstr(u"DESSTEPS"), Bstr(u"DS_USER_07"), &object) != S_OK) {
        ++setFailures;
        continue;
      }
      CComPtr<ICustomizationField> field;
      object.QueryInterface(&field);
      // A reload or a commit may replace the section between the look-up and this call. Setting
      // the label must succeed on the object already held.
      if (!field || FAILED(field->put_UserLabel(Bstr(i % 2 ? u"Odd" : u"Even")))) ++setFailures;
    }
    ++finished;
  });
  std::thread committer([&] {
    for (int i = 0; i < kRounds / 4; ++i) {
      if (FAILED(customization_->Commit())) ++commitFailures;
    }
    ++finished;
  });

  // The 4 is the number of threads started above and must change with them. A failed round does
  // not end a thread's loop, so each one reaches its increment unless it hangs.
  if (!kx::test::WaitUntil([&] { return finished.load() == 4; }, std::chrono::seconds(120))) {
    std::fprintf(stderr, "the fields section's threads did not finish: a deadlock\n");
    std::abort();  // a joined deadlocked thread would hang the test program
  }
  // The threads use locals of this test by reference, so they are joined before those go away and
  // before the counters are judged.
  reloader.join();
  reader.join();
  setter.join();
  committer.join();
  EXPECT_EQ(mixedLoads.load(), 0);
  EXPECT_EQ(readFailures.load(), 0);
  EXPECT_EQ(setFailures.load(), 0);
  EXPECT_EQ(commitFailures.load(), 0);
}

}  // namespace
}  // namespace fieldstest
