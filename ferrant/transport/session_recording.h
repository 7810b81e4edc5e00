// The record-and-replay mode of a transport object, switched on by the items "UnitTest" and
// "FilePath" of the initialisation record. "FilePath" is a name prefix: in recording mode
// ("UnitTest" 1) every request text posted goes to prefix + "Request" + post counter and every
// answer to prefix + function + "Response" + post counter; in replay mode (any other "UnitTest")
// the text of that answer file is appended to the answer before it is checked.
//
// Recorded files are created readable and writable by their owner only, and only in a folder
// that exists and belongs to the current user; otherwise nothing is recorded. A recording or
// replay failure is logged and never stops the call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class TRecordingMode : uint8_t {
  None = 0,
  Record = 1,
  Replay = 2,
};

class TAnswerRecorder {
 public:
  // The largest answer file that replay reads.
  static constexpr uint64_t kMaxReplayBytes = 64ull << 20;

  // Reads the mode and the prefix from the initialisation record; a record that cannot be read
  // raises EOleSysError.
  void ReadUnitTestMode(std::u16string_view initRecord);
  TRecordingMode Mode() const { return mode_; }
  const std::u16string& Prefix() const { return prefix_; }
  // A clone records like its original.
  void CopyFrom(const TAnswerRecorder& other) {
    mode_ = other.mode_;
    prefix_ = other.prefix_;
  }

  std::u16string RequestFileName(int32_t postCounter) const;
  std::u16string ResponseFileName(std::u16string_view function, int32_t postCounter) const;

  // Recording mode: writes the request text.
  void RecordRequest(int32_t postCounter, std::u16string_view request) const noexcept;
  // Recording mode: writes the answer and returns it unchanged. Replay mode: the answer followed
  // by the text of the answer file. Otherwise the answer unchanged.
  std::u16string RecordOrReplayAnswer(std::u16string_view function, int32_t postCounter,
                                      std::u16string answer) const noexcept;

 private:
  TRecordingMode mode_ = TRecordingMode::None;
  std::u16string prefix_;
};

// Writes the bytes to the file, created (or emptied) with access for its owner only, when the
// file's folder exists, is a folder and belongs to the current user, and the file is not a link
// and belongs to the current user. False otherwise, with nothing written.
bool WriteOwnerOnlyFile(std::u16string_view windowsPath, std::string_view bytes);
// The bytes of a regular file of at most maxBytes; false when it cannot be read.
bool ReadSmallFile(std::u16string_view windowsPath, uint64_t maxBytes, std::string& bytes);
