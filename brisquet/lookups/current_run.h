// Tcurr_run: the current run, which buffers the new steps a testing tool adds to a run and posts
// them in blocks of 30 through one Post of the block's list. Step number n lies in the block whose
// first number is ((n - 1) div 30) * 30 + 1, at position ((n - 1) mod 30) + 1; only the block of the
// newest step is held. A block is posted when it is full, when a step comes for another run, on
// flush_steps and when the current run is freed.
//
// A Post that fails keeps the block and its run held and raises; the next flush posts the same
// list again.
#pragma once

#include <cstdint>
#include <string>

#include "kx/comutil.h"

class Tcurr_run {
 public:
  Tcurr_run() = default;
  // Posts the held block; a failure is swallowed here (ClearApiCaches flushes first and logs it).
  ~Tcurr_run();
  Tcurr_run(const Tcurr_run&) = delete;
  Tcurr_run& operator=(const Tcurr_run&) = delete;

  // Adds a step to `run` and answers its number; -1 when `run` holds no object. `time` -1: the
  // server's time from version 750, the local clock below. `creationMode` is written above -50.
  int32_t add_step(const _variant_t& run, const std::u16string& name, const std::u16string& status,
                   const std::u16string& description, const std::u16string& path, int32_t lineNumber,
                   int32_t creationMode, DATE time);
  // Posts the held block and lets it go; the run stays held. A failing Post raises and keeps both.
  void flush_steps();
  // Lets the held block and run go without posting.
  void Drop() noexcept;
  // The first and last step number of the block of the newest step.
  void get_block_bounds(int32_t& first, int32_t& last) const;
  // A field of step n of the held block; outside it nothing happens (or the text is empty).
  void set_step_field(int32_t number, const std::u16string& field, const _variant_t& value);
  void get_step_field(int32_t number, const std::u16string& field, std::u16string& text) const;
  // The held run's RN_TEST_INSTANCE; -1 without a run or when it cannot be read.
  int32_t run_test_instance() const;

  const _variant_t& Run() const { return run_; }
  const _variant_t& Steps() const { return steps_; }
  int32_t StepCounter() const { return counter_; }

 private:
  void OpenBlock();
  void SetExecutionTime(IDispatch* step, DATE time);

  _variant_t steps_;  // the held block's list, or empty
  _variant_t run_;    // the run whose steps are held, or empty
  int32_t counter_ = 0;
};

// The current run of the library (made by the module start), made again when ClearApiCaches
// freed it.
Tcurr_run& CurrentRun();
