// The updated flag of a risk-based testing section, counted and shared by the section and every
// question and answer it made: a change through any of them marks the section directly, even after
// the root released its sections, and no object holds a reference to the section itself.
#pragma once

#include <atomic>
#include <memory>

class CRBTMark {
 public:
  void Set(bool updated) { updated_.store(updated); }
  bool IsSet() const { return updated_.load(); }

 private:
  std::atomic<bool> updated_{false};
};

using RBTMarkPtr = std::shared_ptr<CRBTMark>;
