// Field-record throughput: 10,000 records of 20 attributes (raw, quoted and counted values,
// some non-ASCII) written and read back by the object model's record and by the transport's,
// reported in bytes of UTF-16 text per second beside a memcpy of the same buffer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/records/cfrec.h"
#include "support/kx_file_rec.h"
#include "support/kx_record.h"

namespace {

// Measures how fast two record implementations, CFRec and TKxRecord with TKxFileRec, write and
// parse the same text. One shared data set feeds both writers, and each reader parses the text its
// own writer produced, so the two formats need not be identical. Input text is prepared before the
// timed loops, and the readers check the record count so that a parse that stops early is reported
// as an error. Throughput counts two bytes per char16_t, which puts the results on the same scale
// as the memcpy baseline.
constexpr int kRecords = 10000;
constexpr int kAttributes = 20;

struct Data {
  std::vector<std::u16string> names;
  // Flat, record by record: attribute a of record r is at r * kAttributes + a, so attribute 6 of
  // record 3 is at 66.
  std::vector<std::u16string> values;  // kRecords * kAttributes
};

// Built once, on the first call, and shared by reference afterwards. The write benchmarks reach it
// before their timed loops, so building it is not measured.
const Data& data() {
  static const Data d = [] {
    Data d;
    // Gives FIELD_A to FIELD_T; more than 26 attributes would run past the letter Z.
    for (int a = 0; a < kAttributes; ++a) d.names.push_back(u"FIELD_" + std::u16string(1, static_cast<char16_t>(u'A' + a)));
    const std::u16string shapes[] = {
        u"12345",                                            // raw
        u"Open",                                             // raw
        u"two words",                                        // quoted
        u"caf\u00e9 \u4e2d",                                 // quoted, non-ASCII
        u"a longer description that is counted\r\nline 2",   // counted
        u"",                                                 // empty
        u"C:\\folder\\file.txt",                             // quoted (colon)
        u"{\r\nNAME:A,\r\nVALUE:1\r\n}\r\n",                 // nested record, counted
    };
    // The shape shifts by one with each record, so a field does not keep one kind of value:
    // attribute 6 of record 3 takes shape 9 % 8 = 1, "Open". With 20 attributes, every record
    // holds each of the 8 shapes at least twice.
    for (int r = 0; r < kRecords; ++r)
      for (int a = 0; a < kAttributes; ++a) d.values.push_back(shapes[(r + a) % 8]);
    return d;
  }();
  return d;
}

std::u16string objectModelText() {
  const Data& d = data();
  CFRec record;
  for (int r = 0; r < kRecords; ++r) {
    for (int a = 0; a < kAttributes; ++a) record.AddItem(d.names[a].c_str(), d.values[r * kAttributes + a].c_str());
    record.WriteRecord();
  }
  // The return type makes this a copy, taken before the local record is destroyed.
  return record.Buffer();
}

// The transport writes one record per request; the records are gathered into one text sized once,
// so the figure measures the writer rather than the growth of the gathering string.
std::u16string transportText(size_t expectedSize = 0) {
  const Data& d = data();
  std::u16string text;
  text.reserve(expectedSize);
  TKxRecord record;
  for (int r = 0; r < kRecords; ++r) {
    // The same record object is reused, so it is emptied before the next 20 attributes go in.
    record.Clear();
    for (int a = 0; a < kAttributes; ++a) record.Add(d.names[a], d.values[r * kAttributes + a]);
    text += record.GetText();
  }
  return text;
}

void BM_ObjectModelWrite(benchmark::State& state) {
  const Data& d = data();
  size_t bytes = 0;
  for (auto _ : state) {
    CFRec record;
    for (int r = 0; r < kRecords; ++r) {
      for (int a = 0; a < kAttributes; ++a) record.AddItem(d.names[a].c_str(), d.values[r * kAttributes + a].c_str());
      record.WriteRecord();
    }
    bytes = std::char_traits<char16_t>::length(record.Buffer()) * 2;
    benchmark::DoNotOptimize(record.Buffer());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_ObjectModelRead(benchmark::State& state) {
  const std::u16string text = objectModelText();
  for (auto _ : state) {
    CFRec record(text.c_str());
    int records = 0;
    while (record.ReadRecord() == 1) ++records;
    if (records != kRecords) state.SkipWithError("wrong record count");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}

void BM_TransportWrite(benchmark::State& state) {
  // An untimed pass finds the exact length, which lets the timed passes reserve it up front.
  const size_t expected = transportText().size();
  size_t bytes = 0;
  for (auto _ : state) {
    std::u16string text = transportText(expected);
    bytes = text.size() * 2;
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_TransportRead(benchmark::State& state) {
  const std::u16string text = transportText();
  for (auto _ : state) {
    TKxFileRec reader;
    reader.SetText(text);
    int records = 0;
    while (reader.ReadRecord()) ++records;
    if (records != kRecords) state.SkipWithError("wrong record count");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}

void BM_MemcpyBaseline(benchmark::State& state) {
  const std::u16string text = objectModelText();
  std::vector<char16_t> target(text.size());
  for (auto _ : state) {
    std::memcpy(target.data(), text.data(), text.size() * 2);
    benchmark::DoNotOptimize(target.data());
    // Makes the compiler treat the copied bytes as observed, so it cannot drop the memcpy.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}

BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectModelWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectModelRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransportWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransportRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
