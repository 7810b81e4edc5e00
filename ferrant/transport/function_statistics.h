// TFunctionStatistics: the call statistics of one server function of one transport object.
// Times are milliseconds of the platform clock. The traffic counters of the running call are
// written by the exchange worker while the statistics thread reads them, so they are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class TFunctionStatistics {
 public:
  explicit TFunctionStatistics(std::u16string functionName = {}) : FunctionName(std::move(functionName)) {}
  TFunctionStatistics(const TFunctionStatistics& other) { *this = other; }
  TFunctionStatistics& operator=(const TFunctionStatistics& other);

  enum Direction : int { Sent = 0, Received = 1 };

  std::u16string FunctionName;
  std::atomic<uint64_t> Transactions{0};    // data events counted
  std::atomic<uint64_t> BytesSent{0};       // current call
  std::atomic<uint64_t> BytesReceived{0};   // current call
  std::atomic<uint64_t> BytesTotal{0};      // expected bytes of the current call
  uint64_t MaxBytesInResponse = 0;
  uint64_t MinBytesInResponse = 4294967295u;
  uint64_t TotalBytesInResponse = 0;
  uint64_t LastExecutionTime = 0;
  uint64_t TimeToFirstByte = 0;  // of the last call
  uint64_t FirstCallTime = 0;
  uint64_t LastCallTime = 0;
  uint64_t AverageTime = 0;
  uint64_t Calls = 0;
  uint64_t TotalTime = 0;
  bool TimeEstimated = true;  // false for file transfers: progress follows the bytes
  std::atomic<int> TrafficDirection{Received};

  // At worker creation and when the exchange starts.
  void Reset();
  void UpdateTraffic(int direction, uint64_t bytesTotal, uint64_t bytes);
  // When a request completes: folds the call's received bytes into the response figures.
  void CloseCall();
  uint64_t TransferredBytes() const;
};
