// A factory's list of all its entities: NewList("") of a simple-key factory answered by the
// loopback test server from a stored answer of N entities (each record carries its FIELDS), then
// one field read per entity through late binding (IDispatch, by name), as a script walks a list.
// Beside it, in the same run: (a) the same transport call with the same answer alone, and (b) the
// answer's records read with CFRec alone (every record and every value, the FIELDS records
// included). The object model's own work is the list minus (a); the target is at most 8 times
// (b). Also: the lists of 1,000 and 100,000 entities beside that of 10,000 (target for 100,000: at
// most 11 times), and the memory the list and its entities hold beside the answer's record text
// (target: at most 8 times); each figure also per entity.
//
// Each benchmark runs as a series (9 repetitions unless --benchmark_repetitions says otherwise);
// the summary compares the medians of the series, in CPU time of the calling thread (the
// server's threads are not counted on either side), with wall-clock medians printed beside.
//
// The transport call is also measured alone at 100,000 entities, so that the growth of the object
// model's own work is printed beside that of the whole list.
//
//   factory_list [benchmark flags]
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_classes.h"
#include "connection/customization_maker.h"
#include "connection/extension_provider_maker.h"
#include "connection/project_data.h"
#include "connection/remapi_context.h"
#include "connection/server_link_calls.h"
#include "connection/system_fields_maker.h"
#include "customization_load_link.h"
#include "record_reading.h"
#include "framework/list.h"
#include "kx/codepage.h"
#include "kx/com/combstr.h"
#include "kx/dispatch/dispatch_call.h"
#include "metadata/extension_service_provider.h"
#include "metadata/field_definitions_source.h"
#include "metadata/object_type_manager.h"
#include "metadata/system_fields.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/records/cfrec.h"
#include "support/customization_fake.h"
#include "support/link_answers.h"
#include "support/server/field_record.h"

namespace {

using custbench::RequireOk;
using benchsupport::ReadRecords;

constexpr double kTargetRatio = 8.0;
constexpr double kTargetScaling = 11.0;
constexpr double kTargetMemory = 8.0;
constexpr char kDefaultRepetitions[] = "--benchmark_repetitions=9";
constexpr LONG kTiny = 1000;
constexpr LONG kSmall = 10000;
constexpr LONG kLarge = 100000;

// ---- the project's field definitions: the BUG table of the benchmark -------------------------

class Definition : public IFieldDefinition {
 public:
  explicit Definition(std::map<std::u16string, std::u16string> values) : values_(std::move(values)) {}
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT ReadColumn(LONG index, CBstr& value) override {
    if (index < 0 || index >= CSystemFields::kColumnCount) return E_INVALIDARG;
    const auto found = values_.find(CSystemFields::Columns[index]);
    value = found == values_.end() ? CBstr() : CBstr(found->second.c_str());
    return S_OK;
  }

 private:
  std::map<std::u16string, std::u16string> values_;
  ULONG count_ = 0;
};

class Definitions : public IFieldDefinitions {
 public:
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetTableNames(std::vector<CBstr>& tables) override {
    tables = {CBstr(u"BUG")};
    return S_OK;
  }
  HRESULT GetFields(const CBstr& table, std::vector<CComPtr<IFieldDefinition>>& fields) override {
    fields.clear();
    if (table.CompareNoCase(u"BUG") != 0) return S_OK;
    const std::pair<const char16_t*, const char16_t*> columns[] = {
        {u"BG_BUG_ID", u"number"}, {u"BG_STATUS", u"char"}, {u"BG_SUMMARY", u"char"}};
    for (const auto& [column, type] : columns) {
      const bool system = std::u16string(column) == u"BG_BUG_ID";
      fields.emplace_back(new Definition({{u"SF_TABLE_NAME", u"BUG"},
                                          {u"SF_COLUMN_NAME", column},
                                          {u"SF_COLUMN_TYPE", type},
                                          {u"SF_IS_SYSTEM", system ? u"Y" : u"N"},
                                          {u"SF_IS_ACTIVE", u"Y"},
                                          {u"SF_IS_VIRTUAL", u"N"}}));
    }
    return S_OK;
  }

 private:
  ULONG count_ = 0;
};

HRESULT OpenDefinitions(const CRemApiLinkXPtr&, IFieldDefinitions** definitions) {
  *definitions = new Definitions();
  (*definitions)->AddRef();
  return S_OK;
}

// ---- the project's customization: no table hides data, no section is asked for --------------
// Not the real root: every entity the list makes asks the root for its data-hiding tables, which
// the real root answers by walking its tables into a new list; that would add to the timed NewList.

class CustomizationRoot : public CComObjectRootEx<CComMultiThreadModel>, public kxtest::CustomizationFake {
 public:
  BEGIN_COM_MAP(CustomizationRoot)
    COM_INTERFACE_ENTRY(ICustomization)
    COM_INTERFACE_ENTRY(ICustomization3)
    COM_INTERFACE_ENTRY(ICustomization7)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomization7)
  END_COM_MAP()
};

class ProjectCustomization : public IProjectCustomization {
 public:
  ProjectCustomization() {
    CComObject<CustomizationRoot>* made = nullptr;
    RequireOk(CComObject<CustomizationRoot>::CreateInstance(&made), "making the customization");
    root_ = made;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    const ULONG left = --count_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT Initialize(const CRemApiLinkXPtr&) override { return S_OK; }
  HRESULT LoadFirst() override { return S_OK; }
  void SetServerLink(const CRemApiLinkXPtr&) override {}
  HRESULT GetDispatch(IDispatch** customization) override {
    return root_->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(customization));
  }
  // One customization object for every connection: the benchmark has one user.
  HRESULT GetDispatchForLink(const CRemApiLinkXPtr&, IDispatch** customization) override { return GetDispatch(customization); }
  HRESULT GetPermissions(IDispatch**) override { return E_NOTIMPL; }
  void CloseProject() override {}

 private:
  CComPtr<CustomizationRoot> root_;
  std::atomic<ULONG> count_{0};
};

HRESULT MakeCustomization(IProjectCustomization** customization) {
  *customization = new ProjectCustomization();
  (*customization)->AddRef();
  return S_OK;
}

// ---- the answers ----------------------------------------------------------------------------

// The list answer of `count` entities, each record with its FIELDS.
std::string ListAnswer(LONG count) {
  std::string answer;
  for (LONG id = 1; id <= count; ++id) {
    const std::string text = std::to_string(id);
    answer += kxtest::WriteFieldRecord(
        {{"ID", text},
         {"FIELDS", kxtest::WriteFieldRecord({{"BG_BUG_ID", text},
                                              {"BG_STATUS", id % 3 ? "Open" : "Closed"},
                                              {"BG_SUMMARY", "The summary of defect number " + text}})}});
  }
  return answer;
}

// The server, the link with its project, and the answers, shared by the benchmarks.
struct Bench {
  Global::FieldDefinitionsMaker savedDefinitions = nullptr;
  Global::SystemFieldsMaker savedSystemFields = nullptr;
  Global::ExtensionServiceProviderMaker savedProvider = nullptr;
  Global::PlainListMaker savedLists = nullptr;
  Global::CustomizationMaker savedCustomization = nullptr;
  std::unique_ptr<custbench::BenchLink> link;
  ProjectDataRef project;
  std::map<LONG, std::shared_ptr<const std::string>> answers;  // utf8, as the server sends it
  std::map<LONG, std::u16string> texts;                        // the same, as the client reads it
  std::shared_ptr<const std::string> current;                  // what the server answers now
  CComBSTR request;                                            // the list request NewList("") sends

  Bench() {
    Global::CreateObjectTypeManager();
    savedDefinitions = Global::SetFieldDefinitionsMaker(&OpenDefinitions);
    savedSystemFields = Global::SetSystemFieldsMaker(&Global::MakeSystemFields);
    savedProvider = Global::SetExtensionServiceProviderMaker(&Global::MakeMetadataExtensionServiceProvider);
    savedLists = Global::SetPlainListMaker(&Global::MakeFrameworkPlainList);
    savedCustomization = Global::SetCustomizationMaker(&MakeCustomization);
    link = std::make_unique<custbench::BenchLink>();
    RequireOk(CProjectData::FindForLink(link->Link(), project), "FindForLink");
    for (LONG count : {kTiny, kSmall, kLarge}) {
      answers[count] = std::make_shared<const std::string>(ListAnswer(count));
      texts[count] = KxFromUtf8(*answers[count]);
    }
    link->Server().SetCallHandler("GetSimpleKeyEntity", [this](const kxtest::ServerCall&) {
      return kxtest::TextAnswer(*current);
    });
    CFRec record;
    record.AddItem(u"IDS", u"");
    record.AddItem(u"FIELDS", u"BG_BUG_ID,BG_STATUS,BG_SUMMARY");
    record.AddItem(u"LIMIT", u"30");
    record.AddItem(u"TABLE_NAME", u"BUG");
    request = CComBSTR(record.GetRecordString().GetString());
  }
  ~Bench() {
    DropCaches();
    project = ProjectDataRef();
    link.reset();
    Global::SetFieldDefinitionsMaker(savedDefinitions);
    Global::SetSystemFieldsMaker(savedSystemFields);
    Global::SetExtensionServiceProviderMaker(savedProvider);
    Global::SetPlainListMaker(savedLists);
    Global::SetCustomizationMaker(savedCustomization);
    Global::DestroyObjectTypeManager();
  }
  void Answer(LONG count) { current = answers.at(count); }
  // The entities and lists of the table leave the project's caches.
  void DropCaches() {
    if (project.IsNull()) return;
    const ULONGLONG connection = link->Link().Context() ? link->Link().Context()->Serial() : 0;
    project->RemoveCachedLists(CBstr(), connection, CBstr(u"BUG"), 1);
    project->InvalidateCaches(connection, CBstr(u"BUG"), CProjectCaches::kInvalidateData);
    if (CDispCache* cache = project->FindObjectCache(u"BUG")) cache->Empty();
  }
  // A new factory of the benchmark's class bound to the project.
  CComPtr<IBaseFactory> NewFactory() {
    CComObject<factorybench::CBenchBugFactory>* made = nullptr;
    RequireOk(CComObject<factorybench::CBenchBugFactory>::CreateInstance(&made), "making the factory");
    CComPtr<IUnknown> hold(made->GetUnknown());
    CComPtr<IKxFactoryLinkBinding> binding;
    RequireOk(hold->QueryInterface(KxIidOf<IKxFactoryLinkBinding>(), reinterpret_cast<void**>(&binding)), "binding");
    RequireOk(binding->BindToLink(link->Link()), "BindToLink");
    CComPtr<IBaseFactory> factory;
    RequireOk(hold->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory)), "IBaseFactory");
    return factory;
  }
};

std::unique_ptr<Bench> g_bench;

Bench& TheBench() {
  if (!g_bench) g_bench = std::make_unique<Bench>();
  return *g_bench;
}

// The description of the thread's error information, for a failure's message.
std::string ErrorText(HRESULT hr) {
  char code[32];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  std::string text = code;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) == S_OK && info) {
    BSTR description = nullptr;
    if (SUCCEEDED(info->GetDescription(&description)) && description) text += " " + KxToUtf8(description);
    SysFreeString(description);
    info->Release();
  }
  return text;
}

// NewList(""), then each item read and one of its fields read late-bound; the entities are kept
// in `held` when it is given. Throws std::runtime_error naming the step that failed.
void ListAndRead(IBaseFactory* factory, LONG expected, CComPtr<IList>& list, std::vector<CComPtr<IDispatch>>* held) {
  HRESULT hr = factory->NewList(CComBSTR(u""), &list);
  if (FAILED(hr) || !list) throw std::runtime_error("NewList: " + ErrorText(hr));
  LONG count = 0;
  if (FAILED(list->get_Count(&count)) || count != expected)
    throw std::runtime_error("the list holds " + std::to_string(count) + " items");
  const _variant_t name(u"BG_SUMMARY");
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    hr = list->get_Item(i, &item);
    if (FAILED(hr) || item.vt != VT_DISPATCH) throw std::runtime_error("reading an item: " + ErrorText(hr));
    try {
      const _variant_t value = KxDispatchCall(item.pdispVal, u"Field", DISPATCH_PROPERTYGET, {name});
      if (value.vt != VT_BSTR) throw std::runtime_error("a field read gave no text");
    } catch (const _com_error& error) {
      throw std::runtime_error("reading a field: " + ErrorText(error.Error()));
    }
    if (held) held->emplace_back(item.pdispVal);
  }
}

// ---- the object model's list ----------------------------------------------------------------

void BM_NewListAndRead(benchmark::State& state) {
  Bench& bench = TheBench();
  const LONG count = static_cast<LONG>(state.range(0));
  bench.Answer(count);
  CComPtr<IBaseFactory> factory = bench.NewFactory();
  for (auto _ : state) {
    state.PauseTiming();
    bench.DropCaches();
    state.ResumeTiming();
    CComPtr<IList> list;
    try {
      ListAndRead(factory, count, list, nullptr);
    } catch (const std::runtime_error& error) {
      state.SkipWithError(error.what());
      return;
    }
    state.PauseTiming();
    list = nullptr;
    bench.DropCaches();
    state.ResumeTiming();
  }
  state.counters["entities"] = static_cast<double>(count);
}

// ---- (a) the transport call alone -----------------------------------------------------------

void BM_TransportCall(benchmark::State& state) {
  Bench& bench = TheBench();
  const LONG count = static_cast<LONG>(state.range(0));
  bench.Answer(count);
  for (auto _ : state) {
    CComBSTR reply;
    try {
      Global::ServerCalls(bench.link->Link()).GenericFRecCall(CComBSTR(u"GetSimpleKeyEntity"), bench.request, &reply);
    } catch (const _com_error&) {
      state.SkipWithError("the transport call failed");
      return;
    }
    benchmark::DoNotOptimize(reply.Length());
  }
}

// ---- (b) the answer's records read with CFRec -----------------------------------------------

void BM_RecordReading(benchmark::State& state) {
  Bench& bench = TheBench();
  const LONG count = static_cast<LONG>(state.range(0));
  const std::u16string& text = bench.texts.at(count);
  int records = 0;
  for (auto _ : state) {
    records = 0;
    benchmark::DoNotOptimize(ReadRecords(text.c_str(), records));
  }
  if (records != 2 * count) state.SkipWithError("the baseline read an unexpected number of records");
}

// ---- the summary ----------------------------------------------------------------------------

// Keeps the median CPU and wall-clock times (ms) of each series.
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
      const std::pair<double, double> ms{run.GetAdjustedCPUTime() / unit * 1e3, run.GetAdjustedRealTime() / unit * 1e3};
      const std::string name = run.run_name.function_name + "/" + run.run_name.args;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
        medians_[name] = ms;
      else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
        medians_.emplace(name, ms);  // a single run is its own median
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Cpu(const std::string& name) const { return Get(name).first; }
  double Wall(const std::string& name) const { return Get(name).second; }

 private:
  std::pair<double, double> Get(const std::string& name) const {
    auto it = medians_.find(name);
    return it == medians_.end() ? std::pair<double, double>{-1, -1} : it->second;
  }
  std::map<std::string, std::pair<double, double>> medians_;
};

// The heap the list and its entities hold after the walk (all entities kept), beside the bytes of
// the answer's record text as the client holds it (UTF-16).
struct Memory {
  double held = 0;
  double text = 0;
};

Memory MeasureMemory(LONG count) {
  Bench& bench = TheBench();
  bench.Answer(count);
  CComPtr<IBaseFactory> factory = bench.NewFactory();
  bench.DropCaches();
  malloc_trim(0);
  const size_t before = mallinfo2().uordblks;
  CComPtr<IList> list;
  std::vector<CComPtr<IDispatch>> entities;
  entities.reserve(static_cast<size_t>(count));
  const size_t reserved = mallinfo2().uordblks;
  ListAndRead(factory, count, list, &entities);
  const size_t after = mallinfo2().uordblks;
  Memory memory;
  // The caller's own vector of pointers is not the list's.
  memory.held = static_cast<double>(after - before) - static_cast<double>(reserved - before);
  memory.text = static_cast<double>(bench.texts.at(count).size() * sizeof(char16_t));
  entities.clear();
  list = nullptr;
  bench.DropCaches();
  return memory;
}

std::string Name(const char* function, LONG count) { return std::string(function) + "/" + std::to_string(count); }

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> arguments(argv, argv + argc);
  bool repetitionsGiven = false;
  for (int i = 1; i < argc; ++i) repetitionsGiven |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
  std::string repetitions = kDefaultRepetitions;
  if (!repetitionsGiven) arguments.push_back(repetitions.data());
  int count = static_cast<int>(arguments.size());

  benchmark::RegisterBenchmark("NewListAndRead", BM_NewListAndRead)
      ->Arg(kTiny)
      ->Arg(kSmall)
      ->Arg(kLarge)
      ->Unit(benchmark::kMillisecond);
  // The large call first: the server's last answer before the memory is measured stays the one of
  // 10,000 entities (its buffers are freed while the measured list is made).
  benchmark::RegisterBenchmark("TransportCall", BM_TransportCall)
      ->Arg(kLarge)
      ->Arg(kSmall)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("RecordReading", BM_RecordReading)->Arg(kSmall)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&count, arguments.data());
  Recorder recorder;
  Memory memory;
  try {
    if (std::getenv("FACTORY_LIST_DEBUG")) {
      CComPtr<IBaseFactory> factory = TheBench().NewFactory();
      CComPtr<IDispatch> item;
      _variant_t one;
      one.vt = VT_I4;
      one.lVal = 1;
      HRESULT hr = factory->get_Item(one, &item);
      std::fprintf(stderr, "get_Item: %s\n", ErrorText(hr).c_str());
    }
    benchmark::RunSpecifiedBenchmarks(&recorder);
    memory = MeasureMemory(kSmall);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "factory_list: %s\n", error.what());
    g_bench.reset();
    return 2;
  }
  benchmark::Shutdown();
  g_bench.reset();

  const double tiny = recorder.Cpu(Name("NewListAndRead", kTiny));
  const double list = recorder.Cpu(Name("NewListAndRead", kSmall));
  const double large = recorder.Cpu(Name("NewListAndRead", kLarge));
  const double call = recorder.Cpu(Name("TransportCall", kSmall));
  const double records = recorder.Cpu(Name("RecordReading", kSmall));
  std::printf("\nmedians of the series (CPU time of the calling thread; wall-clock in brackets)\n");
  bool met = list > 0 && call > 0 && records > 0;
  if (met) {
    const double own = list - call;
    const double ratio = own / records;
    met = ratio <= kTargetRatio;
    std::printf("NewList(\"\") of %ld entities and one late-bound field read each %9.2f ms  (%.2f ms)\n",
                static_cast<long>(kSmall), list, recorder.Wall(Name("NewListAndRead", kSmall)));
    std::printf("(a) the transport call alone                                 %9.2f ms  (%.2f ms)\n", call,
                recorder.Wall(Name("TransportCall", kSmall)));
    std::printf("(b) CFRec reading of the answer                              %9.2f ms  (%.2f ms)\n", records,
                recorder.Wall(Name("RecordReading", kSmall)));
    std::printf("own work (list - a) %8.2f ms   own / b %5.2f  (target <= %.0f: %s)\n", own, ratio, kTargetRatio,
                ratio <= kTargetRatio ? "met" : "MISSED");
    std::printf("per entity: list %.2f us, own work %.2f us, b %.2f us\n", list * 1e3 / kSmall, own * 1e3 / kSmall,
                records * 1e3 / kSmall);
  } else {
    std::printf("a series was not measured\n");
  }
  if (tiny > 0 && list > 0) {
    std::printf("%ld entities %.2f ms (%.2f us each); %ld entities / %ld entities %5.2f\n", static_cast<long>(kTiny),
                tiny, tiny * 1e3 / kTiny, static_cast<long>(kSmall), static_cast<long>(kTiny), list / tiny);
  }
  if (large > 0 && list > 0) {
    const double scaling = large / list;
    std::printf("%ld entities / %ld entities %5.2f  (target <= %.0f: %s)\n", static_cast<long>(kLarge),
                static_cast<long>(kSmall), scaling, kTargetScaling, scaling <= kTargetScaling ? "met" : "MISSED");
    met = met && scaling <= kTargetScaling;
    // The same without the transport call at each size: how the object model's own work grows.
    const double largeCall = recorder.Cpu(Name("TransportCall", kLarge));
    if (call > 0 && largeCall > 0 && list > call) {
      std::printf("transport call of %ld entities %.2f ms; own work %ld / %ld entities %5.2f (%.2f us each)\n",
                  static_cast<long>(kLarge), largeCall, static_cast<long>(kLarge), static_cast<long>(kSmall),
                  (large - largeCall) / (list - call), (large - largeCall) * 1e3 / kLarge);
    }
  }
  const double memoryRatio = memory.text > 0 ? memory.held / memory.text : -1;
  std::printf("memory held by the list and its %ld entities %.1f KiB, answer record text %.1f KiB, ratio %.2f  "
              "(target <= %.0f: %s)\n",
              static_cast<long>(kSmall), memory.held / 1024, memory.text / 1024, memoryRatio, kTargetMemory,
              memoryRatio >= 0 && memoryRatio <= kTargetMemory ? "met" : "MISSED");
  std::printf("per entity: %.0f bytes held, %.0f bytes of record text\n", memory.held / kSmall, memory.text / kSmall);
  met = met && memoryRatio >= 0 && memoryRatio <= kTargetMemory;
  return met ? 0 : 3;
}
