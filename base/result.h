// The one way a step that can fail reports it: a Status (done, or a Failure) or a
// Result<T> (a value, or a Failure). A Failure carries the reason as the user reads it,
// from where it happened up to the one place that shows it (a box, a notice, a line on
// standard error); each layer on the way may put what it was doing in front of it.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace base {

// Why a step failed, in words for the user ("No space left on device"), and the errno
// behind it (0 when there is none), for a caller that acts on one kind of failure.
struct Failure {
  std::string reason;
  int error = 0;
};

inline Failure fail(std::string reason, int error = 0) {
  return Failure{std::move(reason), error};
}

// The outcome of a step that gives nothing back.
class [[nodiscard]] Status {
 public:
  Status() = default;                                                       // done
  Status(Failure failure) : failed_(true), failure_(std::move(failure)) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  // Pre: !ok().
  const Failure& failure() const {
    assert(failed_);
    return failure_;
  }
  const std::string& reason() const { return failure().reason; }
  int error() const { return failed_ ? failure_.error : 0; }
  // The same failure with what the caller was doing in front ("GLIMMER.DAT: ...").
  Status within(const std::string& context) const {
    if (ok()) return {};
    return fail(context + failure_.reason, failure_.error);
  }

 private:
  bool failed_ = false;
  Failure failure_;
};

// The outcome of a step that gives a value back.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}            // NOLINT
  Result(Failure failure) : state_(std::move(failure)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Pre: ok().
  T& value() {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const {
    assert(ok());
    return std::get<0>(state_);
  }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  // Pre: !ok().
  const Failure& failure() const {
    assert(!ok());
    return std::get<1>(state_);
  }
  const std::string& reason() const { return failure().reason; }
  Status status() const { return ok() ? Status() : Status(failure()); }

 private:
  std::variant<T, Failure> state_;
};

}  // namespace base
