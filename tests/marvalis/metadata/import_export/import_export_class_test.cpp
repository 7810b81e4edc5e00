// The two classes as COM classes: their interface maps, aggregation, error information, log
// records, and calls from several threads at once.
#include <thread>

#include "import_export_fixture.h"
#include "kx/comutil.h"
#include "kx/dispatch/dispatch_call.h"
#include "support/marvalis/log_capture.h"

namespace importexporttest {
namespace {

TEST_F(ImportExport, InterfaceMapsAggregationAndErrorInformation) {
  const IID exportOrder[] = {IID_IExport, IID_IDispatch, IID_ISupportErrorInfo};
  // The maps are compared entry by entry because their order counts: a map is searched from the
  // top. The null query after the last expected entry marks the end and proves that no further
  // interface is listed.
  const KxComMapEntry* entries = CExport::_GetEntries();
  for (size_t i = 0; i < std::size(exportOrder); ++i) EXPECT_EQ(entries[i].iid, exportOrder[i]) << i;
  EXPECT_EQ(entries[std::size(exportOrder)].query, nullptr);
  const IID importOrder[] = {IID_IImport, IID_IDispatch, IID_ISupportErrorInfo};
  entries = CImport::_GetEntries();
  for (size_t i = 0; i < std::size(importOrder); ++i) EXPECT_EQ(entries[i].iid, importOrder[i]) << i;
  EXPECT_EQ(entries[std::size(importOrder)].query, nullptr);

  // The pointer starts as a non-null dummy that is never followed, so finding it null shows that
  // the refused creation cleared it.
  IUnknown* refused = reinterpret_cast<IUnknown*>(0x1);
  EXPECT_EQ(CExport::_CreatorClass::CreateInstance(export_, IID_IUnknown, reinterpret_cast<void**>(&refused)),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(refused, nullptr);
  CComPtr<IUnknown> inner;
  // An aggregated object must be asked for IUnknown at creation; that inner pointer is the only
  // one answering for the import object itself. It is declared first and so released last, after
  // the interfaces obtained through it.
  ASSERT_EQ(CImport::_CreatorClass::CreateInstance(export_, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
  CComPtr<IImport> aggregated;
  ASSERT_EQ(inner->QueryInterface(IID_IImport, reinterpret_cast<void**>(&aggregated)), S_OK);
  // The aggregated object's interfaces answer for the outer object.
  CComPtr<IExport> outer;
  // The import object has no IExport of its own, so success here means that the query went to the
  // outer export object.
  EXPECT_EQ(aggregated->QueryInterface(IID_IExport, reinterpret_cast<void**>(&outer)), S_OK);

  const struct {
    IUnknown* object;
    IID own;
    IID other;
  } cases[] = {{export_, IID_IExport, IID_IImport}, {import_, IID_IImport, IID_IExport}};
  for (const auto& c : cases) {
    CComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(c.object->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(c.own), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(c.other), S_FALSE);
    // Even IDispatch, which the object does implement, is answered with S_FALSE; only the class's
    // own interface carries error information.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  }
}

TEST_F(ImportExport, EveryMemberWritesItsLogRecord) {
  const std::u16string path = PathOf(u"logged.csv");
  kxtest::LogCapture capture;
  ASSERT_EQ(Export(Document({"A"}, {{"1"}}), path), S_OK);
  // The import request names no file, so GetColumnNames has to run first to set the one that
  // ImportData reads.
  ColumnNames(path);
  Import(Document({"A"}, {}));
  const std::vector<std::u16string> methods = capture.Methods();
  for (const char16_t* method : {u"ExportData", u"GetColumnNames", u"ImportData", u"CKxBaseImport::GetParams"})
    EXPECT_NE(std::find(methods.begin(), methods.end(), method), methods.end()) << KxToUtf8(method);

  Import(Document({"A"}, {}));
  const std::u16string text = capture.Text();
  const size_t record = text.find(u"CKxBaseImport::GetParams");
  ASSERT_NE(record, std::u16string::npos);
  // Searching from the GetParams record onward keeps the entries of members logged earlier from
  // satisfying the check.
  EXPECT_NE(text.find(u"Entered", record), std::u16string::npos);
  EXPECT_NE(text.find(u"Exit", record), std::u16string::npos);
}

TEST_F(ImportExport, LateBoundCallsReachTheMembers) {
  const std::u16string path = PathOf(u"late.csv");
  // The member name is given in lower case on purpose: late-bound lookup ignores letter case.
  KxDispatchCall(export_, u"exportdata", DISPATCH_METHOD,
                 {_variant_t(Document({"A"}, {{"1"}}).c_str()), _variant_t(path.c_str())});
  EXPECT_EQ(ReadBytes(path), "Version 1.0\r\n\"A\"\r\n\"1\"\r\n");
}

// One object shared by threads: each member runs whole under the object's lock, so every answer
// is the complete document of its own file.
TEST_F(ImportExport, ThreadsSharingOneImportGetWholeAnswers) {
  const std::u16string first = WriteBytes(u"first.csv", "A\r\n1\r\n");
  const std::u16string second = WriteBytes(u"second.csv", "A\r\n2\r\n");
  std::vector<std::thread> threads;
  // The threads only count failures in an atomic, and the single check is made after all of them
  // have been joined.
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop goes on changing it; the rest may be
    // captured by reference since the threads are joined before these locals end.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        // Neighbouring threads start on different files and each thread alternates: thread 0
        // begins with the second file, thread 1 with the first.
        const std::u16string& path = (t + i) % 2 ? first : second;
        BSTR answer = nullptr;
        if (import_->GetColumnNames(&answer, kxtest::Bstr(path)) != S_OK) ++failures;
        SysFreeString(answer);
        answer = nullptr;
        const kxtest::Bstr request(Document({"A"}, {}));
        // Another thread may set its own file between the two calls, so the row can come from
        // either one. That is why only the shape, one column and one row, is checked and not the
        // value.
        if (import_->ImportData(request, &answer) != S_OK) ++failures;
        const Table table = ReadTable(kxtest::TakeText(answer));
        if (table.rows.size() != 1 || table.columns.size() != 1) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace importexporttest
