// The exception the transport's support code raises. It carries the message as UTF-16 text, the
// form in which the transport reports errors to its clients; the transport's error classes build
// on it (derive from it or wrap its message).
#pragma once

#include <exception>
#include <string>

class ETransportError : public std::exception {
 public:
  explicit ETransportError(std::u16string message);

  const std::u16string& Message() const noexcept { return message_; }
  // The message as UTF-8, for code that only knows std::exception.
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  std::u16string message_;
  std::string utf8_;
};
