/*
 * Checks that reading and writing share one position, which moves with both and stops at the end
 * of the data.
 */
#include "ui/clipboard/kx_byte_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(KxByteStream, WritesAtThePositionAndReadsFromIt) {
  KxByteStream stream;
  stream.Write("abcdef", 6);
  EXPECT_EQ(stream.Position(), 6u);
  stream.SetPosition(2);
  stream.Write("XYZWV", 5);  // over the end: grows
  EXPECT_EQ(std::string(stream.Bytes().begin(), stream.Bytes().end()), "abXYZWV");
  EXPECT_EQ(stream.Position(), 7u);

  stream.SetPosition(5);
  // Zero-filled, so the two bytes read make a C string.
  char out[8] = {};
  EXPECT_EQ(stream.Read(out, 8), 2u);
  EXPECT_EQ(std::string(out), "WV");
  EXPECT_EQ(stream.Read(out, 8), 0u);
  stream.SetPosition(100);
  EXPECT_EQ(stream.Position(), 7u);
}

}  // namespace
