/*
 * Checks the figures kept per function and the collection that holds them. Traffic adds up during
 * a call, CloseCall folds it into the response figures, and Reset clears the byte counts for the
 * next call.
 */
#include <gtest/gtest.h>

#include "transport/quillon_statistics.h"

namespace {

TEST(FunctionStatistics, TrafficAndResponseFigures) {
  TFunctionStatistics s(u"GetList");
  EXPECT_EQ(s.MinBytesInResponse, 4294967295u);
  s.UpdateTraffic(TFunctionStatistics::Sent, 500, 500);
  EXPECT_EQ(s.BytesSent, 500u);
  EXPECT_EQ(s.Transactions, 0u);
  s.UpdateTraffic(TFunctionStatistics::Received, 1000, 300);
  // The last argument is added up (300 + 700 = 1000), while the one before it replaces the total,
  // which stays 1000.
  s.UpdateTraffic(TFunctionStatistics::Received, 1000, 700);
  EXPECT_EQ(s.BytesReceived, 1000u);
  EXPECT_EQ(s.BytesTotal, 1000u);
  EXPECT_EQ(s.Transactions, 2u);
  EXPECT_EQ(s.TransferredBytes(), 1000u);
  s.TrafficDirection = TFunctionStatistics::Sent;
  EXPECT_EQ(s.TransferredBytes(), 500u);
  s.CloseCall();
  EXPECT_EQ(s.MaxBytesInResponse, 1000u);
  EXPECT_EQ(s.MinBytesInResponse, 1000u);
  // The response figures outlive Reset, so the 40-byte call lowers the minimum and brings the
  // total to 1040.
  s.Reset();
  EXPECT_EQ(s.BytesReceived, 0u);
  EXPECT_EQ(s.BytesTotal, 0u);
  s.UpdateTraffic(TFunctionStatistics::Received, 40, 40);
  s.CloseCall();
  EXPECT_EQ(s.MaxBytesInResponse, 1000u);
  EXPECT_EQ(s.MinBytesInResponse, 40u);
  EXPECT_EQ(s.TotalBytesInResponse, 1040u);
}

TEST(QuillonStatistics, OneSortedEntryPerNameIgnoringCase) {
  TQuillonStatistics stats;
  TFunctionStatistics& login = stats.Lookup(u"Login");
  login.Calls = 3;
  stats.Lookup(u"GetList");
  EXPECT_EQ(&stats.Lookup(u"LOGIN"), &login);
  EXPECT_EQ(stats.Count(), 2);
  EXPECT_EQ(stats.Item(0).FunctionName, u"GetList");
  EXPECT_EQ(stats.Item(1).Calls, 3u);
  // Indexes out of range and the empty name share one fallback entry.
  TFunctionStatistics& fallback = stats.Item(7);
  EXPECT_EQ(&fallback, &stats.Item(-1));
  EXPECT_EQ(&fallback, &stats.Lookup(u""));
  stats.Clear();
  EXPECT_EQ(stats.Count(), 0);
}

}  // namespace
