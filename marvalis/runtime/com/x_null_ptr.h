// The error of dereferencing an empty RefPtr.
#pragma once

#include <exception>
#include <string>

class xNullPtr : public std::exception {
 public:
  // place: the operation that found the pointer empty, "(operator->)" or "(operator*)".
  explicit xNullPtr(const char* place);
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};
