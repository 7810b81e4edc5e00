// Late binding on an object with five registered dual interfaces of 60 members each:
// - a call by DISPID through the object's IDispatch (IDispatch::Invoke of XMultiDualImpl) of a
//   member taking a BSTR and a LONG and returning a LONG, on the first and on the fourth
//   interface, beside the direct vtable call of the same member;
// - GetIDsOfNames of the first member of the first interface, the middle one of the 300 and the
//   last member of the last interface, beside a hash-map lookup of the same case-folded name.
// The summary prints each figure beside its baseline, the ratio and whether the target is met.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>

#include "LateBindingBench.h"
#include "kx/dispatch/dispatch_impl.h"
#include "kx/text.h"
#include "late_binding_members.inc"
#include "runtime/com/x_multi_dual_impl.h"

namespace {

constexpr double kCallTarget = 20.0;    // late-bound call / direct call
constexpr double kLookupTarget = 3.0;   // GetIDsOfNames / hash lookup

// Every member does the same small piece of work, so the direct and the late-bound call of a
// member measure the same body.
inline HRESULT Body(BSTR text, LONG count, LONG* result) {
  if (result == nullptr) return E_POINTER;
  *result = count + static_cast<LONG>(SysStringLen(text));
  return S_OK;
}

#define KX_BENCH_MEMBER(name) \
  HRESULT name(BSTR text, LONG count, LONG* result) override { return Body(text, count, result); }

class BenchObject : public XMultiDualImpl,
                    public IDispatchImpl<IBenchPart0>,
                    public IDispatchImpl<IBenchPart1>,
                    public IDispatchImpl<IBenchPart2>,
                    public IDispatchImpl<IBenchPart3>,
                    public IDispatchImpl<IBenchPart4> {
 public:
  BenchObject() {
    AddInterface(static_cast<IDispatchImpl<IBenchPart0>*>(this));
    AddInterface(static_cast<IDispatchImpl<IBenchPart1>*>(this));
    AddInterface(static_cast<IDispatchImpl<IBenchPart2>*>(this));
    AddInterface(static_cast<IDispatchImpl<IBenchPart3>*>(this));
    AddInterface(static_cast<IDispatchImpl<IBenchPart4>*>(this));
  }
  IDispatch* Late() { return static_cast<XMultiDualImpl*>(this); }

  // Lives on the stack of the benchmark: no reference counting.
  HRESULT QueryInterface(REFIID, void** object) override { return *object = nullptr, E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  KX_BENCH_MEMBERS_0(KX_BENCH_MEMBER)
  KX_BENCH_MEMBERS_1(KX_BENCH_MEMBER)
  KX_BENCH_MEMBERS_2(KX_BENCH_MEMBER)
  KX_BENCH_MEMBERS_3(KX_BENCH_MEMBER)
  KX_BENCH_MEMBERS_4(KX_BENCH_MEMBER)
};

// The members called: the first of the first interface and one of the fourth.
const char16_t* const kFirstCall = u"GetField0";
const char16_t* const kFourthCall = u"FindDefect1";  // member 32 of IBenchPart3

// The names looked up, as a script might spell them.
struct Lookup {
  const char* label;
  const char16_t* name;
};
const Lookup kLookups[] = {
    {"first", u"getfield0"},       // member 0 of IBenchPart0
    {"middle", u"GETFIELD1"},      // member 150 of 300: member 30 of IBenchPart2
    {"last", u"checktestset1"},    // member 59 of IBenchPart4
};

BSTR Text() {
  static BSTR text = SysAllocString(u"a value of some thirty characters");
  return text;
}

DISPID Resolve(IDispatch* d, const char16_t* name) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(d->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return DISPID_UNKNOWN;
  return id;
}

template <class I>
void DirectCall(benchmark::State& state, HRESULT (I::*member)(BSTR, LONG, LONG*)) {
  BenchObject object;
  I* target = &object;
  BSTR text = Text();
  LONG result = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(target);  // keeps the call virtual
    HRESULT hr = (target->*member)(text, 7, &result);
    benchmark::DoNotOptimize(hr);
    benchmark::DoNotOptimize(result);
  }
  if (result != 7 + static_cast<LONG>(SysStringLen(text))) state.SkipWithError("wrong result");
}

void LateCall(benchmark::State& state, const char16_t* name) {
  BenchObject object;
  IDispatch* d = object.Late();
  const DISPID id = Resolve(d, name);
  if (id == DISPID_UNKNOWN) {
    state.SkipWithError("name not found");
    return;
  }
  VARIANT args[2];  // reversed: the LONG, then the BSTR
  VariantInit(&args[0]);
  args[0].vt = VT_I4;
  args[0].lVal = 7;
  VariantInit(&args[1]);
  args[1].vt = VT_BSTR;
  args[1].bstrVal = Text();
  DISPPARAMS params = {args, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  for (auto _ : state) {
    benchmark::DoNotOptimize(d);
    HRESULT hr = d->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(hr);
    benchmark::DoNotOptimize(result.lVal);
  }
  if (result.vt != VT_I4 || result.lVal != 7 + static_cast<LONG>(SysStringLen(Text())))
    state.SkipWithError("wrong result");
}

void BM_DirectCall_First(benchmark::State& state) { DirectCall<IBenchPart0>(state, &IBenchPart0::GetField0); }
void BM_LateCall_First(benchmark::State& state) { LateCall(state, kFirstCall); }
void BM_DirectCall_Fourth(benchmark::State& state) { DirectCall<IBenchPart3>(state, &IBenchPart3::FindDefect1); }
void BM_LateCall_Fourth(benchmark::State& state) { LateCall(state, kFourthCall); }

// The baseline of a name lookup: the name folded with the same character mapping into a buffer
// kept across lookups, then found in a hash map of the 300 folded names.
class HashNames {
 public:
  explicit HashNames(IDispatch* d) {
    for (const Lookup& l : kLookups) map_[Folded(l.name)] = Resolve(d, l.name);
    // The other names of the object, so the map has the object's 300 members.
    for (int i = 0; i < 300 - static_cast<int>(std::size(kLookups)); ++i)
      map_.emplace(u"filler" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) +
                       std::u16string(1, static_cast<char16_t>(u'a' + i / 26)),
                   i);
  }
  DISPID Find(const char16_t* name) {
    key_.clear();
    for (const char16_t* p = name; *p != 0; ++p) key_.push_back(KxCharLower(*p));
    auto it = map_.find(key_);
    return it == map_.end() ? DISPID_UNKNOWN : it->second;
  }

 private:
  static std::u16string Folded(const char16_t* name) {
    std::u16string s;
    for (; *name != 0; ++name) s.push_back(KxCharLower(*name));
    return s;
  }
  std::unordered_map<std::u16string, DISPID> map_;
  std::u16string key_ = std::u16string(64, u' ');
};

void BM_HashLookup(benchmark::State& state, const Lookup& lookup) {
  BenchObject object;
  HashNames names(object.Late());
  const DISPID expected = Resolve(object.Late(), lookup.name);
  DISPID id = DISPID_UNKNOWN;
  for (auto _ : state) {
    id = names.Find(lookup.name);
    benchmark::DoNotOptimize(id);
  }
  if (id != expected || id == DISPID_UNKNOWN) state.SkipWithError("wrong DISPID");
}

void BM_GetIDsOfNames(benchmark::State& state, const Lookup& lookup) {
  BenchObject object;
  IDispatch* d = object.Late();
  LPOLESTR names[] = {const_cast<LPOLESTR>(lookup.name)};
  DISPID id = DISPID_UNKNOWN;
  for (auto _ : state) {
    benchmark::DoNotOptimize(d);
    HRESULT hr = d->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    benchmark::DoNotOptimize(hr);
    benchmark::DoNotOptimize(id);
  }
  if (id == DISPID_UNKNOWN) state.SkipWithError("name not found");
}

// Keeps each benchmark's time per iteration (ns) for the summary.
class Recorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (!run.error_occurred && run.run_type == Run::RT_Iteration) ns_[run.benchmark_name()] = Nanoseconds(run);
    ConsoleReporter::ReportRuns(runs);
  }
  double Get(const std::string& name) const {
    auto it = ns_.find(name);
    return it == ns_.end() ? -1 : it->second;
  }

 private:
  static double Nanoseconds(const Run& run) {
    return run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
  }
  std::map<std::string, double> ns_;
};

bool Line(const char* what, double figure, double baseline, double target) {
  if (figure < 0 || baseline <= 0) {
    std::printf("%-34s not measured\n", what);
    return false;
  }
  const double ratio = figure / baseline;
  const bool met = ratio <= target;
  std::printf("%-34s %9.1f ns  baseline %8.1f ns  ratio %6.2f  (target <= %.0f: %s)\n", what, figure, baseline,
              ratio, target, met ? "met" : "MISSED");
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("DirectCall/first", BM_DirectCall_First);
  benchmark::RegisterBenchmark("LateCall/first", BM_LateCall_First);
  benchmark::RegisterBenchmark("DirectCall/fourth", BM_DirectCall_Fourth);
  benchmark::RegisterBenchmark("LateCall/fourth", BM_LateCall_Fourth);
  for (const Lookup& l : kLookups) {
    benchmark::RegisterBenchmark((std::string("HashLookup/") + l.label).c_str(), BM_HashLookup, l);
    benchmark::RegisterBenchmark((std::string("GetIDsOfNames/") + l.label).c_str(), BM_GetIDsOfNames, l);
  }
  benchmark::Initialize(&argc, argv);
  Recorder recorder;
  benchmark::RunSpecifiedBenchmarks(&recorder);
  benchmark::Shutdown();

  std::printf("\n");
  bool met = true;
  met &= Line("late-bound call, first interface", recorder.Get("LateCall/first"), recorder.Get("DirectCall/first"),
              kCallTarget);
  met &= Line("late-bound call, fourth interface", recorder.Get("LateCall/fourth"),
              recorder.Get("DirectCall/fourth"), kCallTarget);
  double fastest = 0, slowest = 0;
  for (const Lookup& l : kLookups) {
    const std::string label = l.label;
    const double figure = recorder.Get("GetIDsOfNames/" + label);
    met &= Line(("GetIDsOfNames, " + label + " member").c_str(), figure, recorder.Get("HashLookup/" + label),
                kLookupTarget);
    fastest = fastest == 0 ? figure : std::min(fastest, figure);
    slowest = std::max(slowest, figure);
  }
  // Position independence: the slowest of the three lookups within a small factor of the fastest.
  const double spread = fastest > 0 ? slowest / fastest : 0;
  const bool flat = fastest > 0 && spread <= 1.5;
  std::printf("%-34s %9.2f  (target <= 1.5: %s)\n", "GetIDsOfNames last / first spread", spread,
              flat ? "met" : "MISSED");
  return met && flat ? 0 : 3;
}
