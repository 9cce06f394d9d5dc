// Failures of the engine's readers, and the result-or-message value every module returns.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vt {

// A typed failure of file reading. Each kind turns into one fixed sentence for the clinician.
struct EngineError {
  enum class Kind { NotDicom, Truncated, Unsupported, Malformed, Empty, NoImage };
  Kind kind;
  std::string text;  // the detail of Unsupported, Malformed and Empty

  static EngineError not_dicom() { return {Kind::NotDicom, {}}; }
  static EngineError truncated() { return {Kind::Truncated, {}}; }
  static EngineError unsupported(std::string what) { return {Kind::Unsupported, std::move(what)}; }
  static EngineError malformed(std::string what) { return {Kind::Malformed, std::move(what)}; }
  static EngineError empty(std::string what) { return {Kind::Empty, std::move(what)}; }
  static EngineError no_image() { return {Kind::NoImage, {}}; }

  std::string message() const;
};

// A failure of any engine operation: the sentence shown to the user.
struct Failure {
  std::string message;
  Failure(std::string text) : message(std::move(text)) {}
  Failure(const char* text) : message(text) {}
  Failure(const EngineError& error) : message(error.message()) {}
};

// Either a value or a failure message; modules return this, never throw.
template <class T>
class Outcome {
 public:
  Outcome(T value) : state_(std::move(value)) {}
  Outcome(Failure failure) : state_(std::move(failure)) {}
  Outcome(const EngineError& error) : state_(Failure(error)) {}
  Outcome(const char* message) : state_(Failure(message)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T& operator*() { return value(); }
  T* operator->() { return &value(); }
  const std::string& error() const { return std::get<1>(state_).message; }

 private:
  std::variant<T, Failure> state_;
};

}  // namespace vt
