/*
 * Keeps the byte counters of the running call and folds them into the function's response figures.
 * Reset clears the received and expected counts, UpdateTraffic records progress while data moves,
 * and CloseCall adds the received total to the sum, maximum and minimum.
 */
#include "transport/function_statistics.h"

#include <algorithm>

#include "kx/debugout.h"
#include "kx/format.h"

// Atomics have no copy assignment, so each is loaded and stored by itself; a copy taken during a
// call may mix values from different moments.
TFunctionStatistics& TFunctionStatistics::operator=(const TFunctionStatistics& other) {
  if (this == &other) return *this;
  FunctionName = other.FunctionName;
  Transactions = other.Transactions.load();
  BytesSent = other.BytesSent.load();
  BytesReceived = other.BytesReceived.load();
  BytesTotal = other.BytesTotal.load();
  MaxBytesInResponse = other.MaxBytesInResponse;
  MinBytesInResponse = other.MinBytesInResponse;
  TotalBytesInResponse = other.TotalBytesInResponse;
  LastExecutionTime = other.LastExecutionTime;
  TimeToFirstByte = other.TimeToFirstByte;
  FirstCallTime = other.FirstCallTime;
  LastCallTime = other.LastCallTime;
  AverageTime = other.AverageTime;
  Calls = other.Calls;
  TotalTime = other.TotalTime;
  TimeEstimated = other.TimeEstimated;
  TrafficDirection = other.TrafficDirection.load();
  return *this;
}

// BytesSent is left alone, as the next Sent update overwrites it.
void TFunctionStatistics::Reset() {
  BytesReceived = 0;
  BytesTotal = 0;
  OutputDebugStringW(u" [Quillon] TFunctionStatistics.Reset");
}

void TFunctionStatistics::UpdateTraffic(int direction, uint64_t bytesTotal, uint64_t bytes) {
  // Sent counts are running totals and replace the old value, received counts are increments: 100
  // and then 50 give 50 sent, but 150 received.
  if (direction == Sent) {
    BytesSent = bytes;
  } else {
    BytesReceived += bytes;
    Transactions += 1;
    if (KxDebugOutputWanted())
      OutputDebugStringW(
          KxFormat(u" [Quillon] TFunctionStatistics.UpdateTraffic  BytesReceived = %llu, Transactions = %llu",
                   static_cast<unsigned long long>(BytesReceived.load()),
                   static_cast<unsigned long long>(Transactions.load()))
              .c_str());
  }
  BytesTotal = bytesTotal;
  if (KxDebugOutputWanted())
    OutputDebugStringW(KxFormat(u" [Quillon] TFunctionStatistics.UpdateTraffic  Self.BytesTotal = %llu",
                                static_cast<unsigned long long>(bytesTotal))
                           .c_str());
}

void TFunctionStatistics::CloseCall() {
  const uint64_t received = BytesReceived;
  TotalBytesInResponse += received;
  MaxBytesInResponse = std::max(MaxBytesInResponse, received);
  // A minimum of 0 is treated as not set: after calls of 0 and 500 bytes it is 500.
  MinBytesInResponse = MinBytesInResponse == 0 ? received : std::min(MinBytesInResponse, received);
}

uint64_t TFunctionStatistics::TransferredBytes() const {
  return TrafficDirection == Sent ? BytesSent.load() : BytesReceived.load();
}
