/*
 * Writes the collected call figures as labelled lines to the raw log, one block per function. The
 * writer walks the entries by index and computes the average response size itself, while the other
 * figures go out as they are stored.
 */
#include "transport/statistics_log.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "support/logger.h"
#include "transport/quillon_statistics.h"

namespace {

std::u16string Figure(std::u16string_view label, uint64_t value) {
  const std::string digits = std::to_string(value);
  std::u16string line(label);
  // std::to_string gives only ASCII digits here, so widening each char to char16_t keeps the
  // number intact.
  line.append(digits.begin(), digits.end());
  return line;
}

}  // namespace

void WriteStatisticsLog(TQuillonStatistics& statistics) {
  LogRawDebug(u"");
  LogRawBold(u"--------------------- Statistics ------------------");
  for (int i = 0; i < statistics.Count(); ++i) {
    // Adding half the divisor first makes the integer division below round to nearest: 10 bytes
    // over 4 calls give (10 + 2) / 4 = 3, not 2.
    const TFunctionStatistics& function = statistics.Item(i);
    // A function that never completed a call has no average; dividing by its zero calls would not
    // end well.
    const uint64_t averageBytes =
        function.Calls == 0 ? 0 : (function.TotalBytesInResponse + function.Calls / 2) / function.Calls;
    LogRawBold(function.FunctionName);
    LogRawDebug(Figure(u"Execution Time for First Call: ", function.FirstCallTime));
    LogRawDebug(Figure(u"Execution Time for Last Call: ", function.LastCallTime));
    LogRawDebug(Figure(u"Average Execution Time: ", function.AverageTime));
    LogRawDebug(Figure(u"MaxBytesInResponse: ", function.MaxBytesInResponse));
    LogRawDebug(Figure(u"MinBytesInResponse: ", function.MinBytesInResponse));
    LogRawDebug(Figure(u"TotalBytesInResponse: ", function.TotalBytesInResponse));
    LogRawDebug(Figure(u"AverageBytesInResponse: ", averageBytes));
    LogRawDebug(Figure(u"Total Transactions count: ", function.Transactions.load()));
    LogRawSection(Figure(u"Total Calls: ", function.Calls));
  }
}
