// Loading the customization's fields section as a project connection does: the section text of
// 40 tables of 150 fields each and the lists section of the 50 value lists they name (1,000 items
// each), both from the customization answer the loopback test server holds, the section asking
// the server for its by-code values ("GetByCodeValue") on the way; then every field looked up by
// table and name. Beside it, in the same run, the baseline: the same texts (and the by-code
// answer) read with CFRec alone, every record and every value, nested records included.
// Also measured: the by-code round trip alone, and one field lookup at 40x150 and at 4x150
// fields, to show that a lookup does not grow with the number of fields.
//
// Each benchmark runs as a series (9 repetitions unless --benchmark_repetitions says otherwise);
// the summary compares the medians of the series. The load, the baseline and the lookups are
// timed in CPU time of the calling thread, which a busy machine disturbs far less than wall-clock
// time; the by-code round trip, whose other half runs on the server's threads, is timed in
// wall-clock time and printed beside them (it is a small part of the load).
//
//   customization_load [benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "customization/fields_section.h"
#include "customization/lists_section.h"
#include "customization_load_data.h"
#include "customization_load_link.h"
#include "record_reading.h"
#include "framework/list.h"
#include "kx/codepage.h"
#include "kx/com/combstr.h"
#include "metadata/object_type_manager.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/records/cfrec.h"
#include "support/link_answers.h"

namespace {

using custbench::CustomizationShape;
using custbench::RequireOk;
using benchsupport::ReadRecords;

constexpr double kTargetRatio = 3.0;
constexpr char kDefaultRepetitions[] = "--benchmark_repetitions=9";
const CustomizationShape kLarge{};
const CustomizationShape kSmall{.tables = 4};

CBstr Text(const std::u16string& text) { return CBstr(text.c_str(), static_cast<int>(text.size())); }

// The value of one item of a record text.
std::u16string Item(const std::u16string& record, const char16_t* name) {
  CFRec reader(record.c_str());
  if (reader.ReadRecord() != 1) throw std::runtime_error("the customization answer holds no record");
  const WCHAR* value = reader.GetValue(name);
  return value ? std::u16string(value) : std::u16string();
}

// The names of the fields as BSTRs, made once, so the lookups time the section rather than the
// making of their arguments.
class NameTable {
 public:
  explicit NameTable(const CustomizationShape& shape) {
    for (const custbench::FieldName& name : custbench::FieldNames(shape)) {
      tables_.push_back(SysAllocString(name.table.c_str()));
      columns_.push_back(SysAllocString(name.column.c_str()));
    }
  }
  ~NameTable() {
    for (BSTR text : tables_) SysFreeString(text);
    for (BSTR text : columns_) SysFreeString(text);
  }
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;

  size_t Size() const { return tables_.size(); }
  BSTR Table(size_t i) const { return tables_[i]; }
  BSTR Column(size_t i) const { return columns_[i]; }

 private:
  std::vector<BSTR> tables_;
  std::vector<BSTR> columns_;
};

// Looks every field up through the section's ICustomizationFields; false when one is missing.
bool LookUpAll(ICustomizationFields* fields, const NameTable& names) {
  for (size_t i = 0; i < names.Size(); ++i) {
    IDispatch* field = nullptr;
    if (fields->get_Field(names.Table(i), names.Column(i), &field) != S_OK || !field) return false;
    field->Release();
  }
  return true;
}

// One section made by its maker and bound to the link.
struct Section {
  CComPtr<IUnknown> object;
  CCustomizationSection* contract = nullptr;
};

Section MakeSection(HRESULT (*maker)(IUnknown**, CCustomizationSection**), custbench::BenchLink& link) {
  Section section;
  RequireOk(maker(&section.object, &section.contract), "making a section");
  RequireOk(section.contract->InitializeSection(link.Link(), link.ProjectKey()), "InitializeSection");
  return section;
}

// The server, the link and the texts the server holds, shared by the benchmarks.
struct Bench {
  custbench::BenchLink link;
  Global::PlainListMaker savedLists = nullptr;
  std::u16string byCodeAnswer;
  CBstr largeFields;
  CBstr lists;
  CBstr smallFields;
  NameTable largeNames{kLarge};
  NameTable smallNames{kSmall};

  Bench() {
    Global::CreateObjectTypeManager();  // tells entity tables from reference tables
    savedLists = Global::SetPlainListMaker(&Global::MakeFrameworkPlainList);
    const std::string byCode = custbench::ByCodeAnswer();
    link.Server().SetCallHandler("GetByCodeValue", [byCode](const kxtest::ServerCall&) {
      return kxtest::TextAnswer(byCode);
    });
    byCodeAnswer = KxFromUtf8(byCode);
    // The customization answers of both sizes, fetched once; taking their section texts out is
    // the root's work, not the section's.
    link.Server().Enqueue("GetProjectCustomizationData", kxtest::TextAnswer(custbench::CustomizationRecord(kLarge)));
    const std::u16string large = link.Fetch(u"GetProjectCustomizationData");
    largeFields = Text(Item(large, u"Fields"));
    lists = Text(Item(large, u"Lists"));
    link.Server().Enqueue("GetProjectCustomizationData", kxtest::TextAnswer(custbench::CustomizationRecord(kSmall)));
    smallFields = Text(Item(link.Fetch(u"GetProjectCustomizationData"), u"Fields"));
  }
  ~Bench() { Global::SetPlainListMaker(savedLists); }
};

std::unique_ptr<Bench> g_bench;

Bench& TheBench() {
  if (!g_bench) g_bench = std::make_unique<Bench>();
  return *g_bench;
}

// ---- The section's work ---------------------------------------------------------------------

void BM_SectionLoadAndLookup(benchmark::State& state) {
  Bench& bench = TheBench();
  for (auto _ : state) {
    Section fields = MakeSection(&Global::MakeFieldsSection, bench.link);
    Section lists = MakeSection(&Global::MakeListsSection, bench.link);
    if (FAILED(fields.contract->LoadSection(bench.largeFields)) || FAILED(lists.contract->LoadSection(bench.lists))) {
      state.SkipWithError("a section did not load");
      return;
    }
    CComPtr<ICustomizationLists> loadedLists;
    LONG count = 0;
    if (FAILED(lists.object.QueryInterface(&loadedLists)) || FAILED(loadedLists->get_Count(&count)) ||
        count != kLarge.lists) {
      state.SkipWithError("the lists section did not hold every list");
      return;
    }
    CComPtr<ICustomizationFields> access;
    if (FAILED(fields.object.QueryInterface(&access)) || !LookUpAll(access, bench.largeNames)) {
      state.SkipWithError("a field was not found");
      return;
    }
  }
  state.counters["fields"] = static_cast<double>(bench.largeNames.Size());
}

// ---- The baseline: the records alone --------------------------------------------------------

void BM_RecordReadingBaseline(benchmark::State& state) {
  Bench& bench = TheBench();
  int records = 0;
  for (auto _ : state) {
    records = 0;
    size_t touched = ReadRecords(bench.largeFields.GetString(), records);
    touched += ReadRecords(bench.lists.GetString(), records);
    touched += ReadRecords(bench.byCodeAnswer.c_str(), records);
    benchmark::DoNotOptimize(touched);
  }
  // The fields: the section record, the column record and a row per field; the lists: the
  // section record, per list its record, its column record and per item a row and its FIELDS.
  const int expected = 1 + 1 + kLarge.tables * kLarge.fieldsPerTable + 1 +
                       kLarge.lists * (2 + kLarge.itemsPerList * 2) + custbench::kReferenceTables;
  if (records != expected) state.SkipWithError("the baseline read an unexpected number of records");
  state.counters["records"] = records;
}

// ---- The parts ------------------------------------------------------------------------------

// The server call the section's load makes, alone.
void BM_ByCodeRoundTrip(benchmark::State& state) {
  Bench& bench = TheBench();
  for (auto _ : state) benchmark::DoNotOptimize(bench.link.Fetch(u"GetByCodeValue"));
}

// Every field looked up in a section loaded once; the counter gives the time of one lookup.
void LookupBench(benchmark::State& state, const CBstr& text, const NameTable& names) {
  Bench& bench = TheBench();
  Section fields = MakeSection(&Global::MakeFieldsSection, bench.link);
  RequireOk(fields.contract->LoadSection(text), "LoadSection");
  CComPtr<ICustomizationFields> access;
  RequireOk(fields.object.QueryInterface(&access), "QueryInterface");
  for (auto _ : state) {
    if (!LookUpAll(access, names)) {
      state.SkipWithError("a field was not found");
      return;
    }
  }
  state.counters["fields"] = static_cast<double>(names.Size());
}

void BM_LookupLarge(benchmark::State& state) { LookupBench(state, TheBench().largeFields, TheBench().largeNames); }
void BM_LookupSmall(benchmark::State& state) { LookupBench(state, TheBench().smallFields, TheBench().smallNames); }

// ---- The summary ----------------------------------------------------------------------------

// Keeps the median time (ms) of each series: wall-clock for the benchmarks that use real time,
// CPU time for the others.
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const double time = run.run_name.time_type.empty() ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
      const double ms = time / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians_[run.run_name.function_name] = ms;
      else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
        medians_.emplace(run.run_name.function_name, ms);  // a single run is its own median
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Get(const std::string& name) const {
    auto it = medians_.find(name);
    return it == medians_.end() ? -1 : it->second;
  }

 private:
  std::map<std::string, double> medians_;
};

const char kLoad[] = "SectionLoadAndLookup/40x150";
const char kBaseline[] = "RecordReadingBaseline/40x150";
const char kRoundTrip[] = "ByCodeRoundTrip";
const char kLookupLarge[] = "FieldLookup/40x150";
const char kLookupSmall[] = "FieldLookup/4x150";

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> arguments(argv, argv + argc);
  bool repetitionsGiven = false;
  for (int i = 1; i < argc; ++i) repetitionsGiven |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
  std::string repetitions = kDefaultRepetitions;
  if (!repetitionsGiven) arguments.push_back(repetitions.data());
  int count = static_cast<int>(arguments.size());

  benchmark::RegisterBenchmark(kLoad, BM_SectionLoadAndLookup)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(kBaseline, BM_RecordReadingBaseline)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(kRoundTrip, BM_ByCodeRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark(kLookupLarge, BM_LookupLarge)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(kLookupSmall, BM_LookupSmall)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&count, arguments.data());
  Recorder recorder;
  try {
    benchmark::RunSpecifiedBenchmarks(&recorder);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "customization_load: %s\n", error.what());
    g_bench.reset();
    return 2;
  }
  benchmark::Shutdown();
  g_bench.reset();

  const double load = recorder.Get(kLoad), baseline = recorder.Get(kBaseline);
  const double large = recorder.Get(kLookupLarge), small = recorder.Get(kLookupSmall);
  std::printf("\nmedians of the series\n");
  bool met = load > 0 && baseline > 0;
  if (met) {
    const double ratio = load / baseline;
    met = ratio <= kTargetRatio;
    std::printf("section load and lookup %9.2f ms  baseline (CFRec) %8.2f ms  ratio %5.2f  (target <= %.0f: %s)\n",
                load, baseline, ratio, kTargetRatio, met ? "met" : "MISSED");
    const double roundTrip = recorder.Get(kRoundTrip);
    if (roundTrip >= 0) std::printf("the load's by-code round trip (wall-clock) %6.3f ms\n", roundTrip);
  } else {
    std::printf("section load or baseline not measured\n");
  }
  const double perLarge = large * 1e6 / (kLarge.tables * kLarge.fieldsPerTable);
  const double perSmall = small * 1e6 / (kSmall.tables * kSmall.fieldsPerTable);
  if (large > 0 && small > 0)
    std::printf("one field lookup: %7.1f ns at 40x150, %7.1f ns at 4x150  (large / small %.2f)\n", perLarge, perSmall,
                perLarge / perSmall);
  return met ? 0 : 3;
}
