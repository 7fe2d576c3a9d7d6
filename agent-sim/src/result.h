#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace velumo::sim {

// Why an operation was refused, in terms the HTTP layer maps to a status.
enum class ErrorKind {
  invalid,                 // malformed or out-of-range input
  not_found,               // names something that is not there
  conflict,                // does not apply in the current state
  unsupported_media_type,  // a body of another Content-Type than JSON
  failed,                  // the agent itself could not do it
};

struct Error {
  ErrorKind kind = ErrorKind::invalid;
  std::string message;  // short, for the operator; sent as plain text
};

inline Error invalid(std::string message) { return {ErrorKind::invalid, std::move(message)}; }

// A value or the reason there is none. Callers test it before use; reading the wrong side
// throws std::bad_variant_access (the API then answers 500) instead of reading garbage.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}      // NOLINT: implicit on purpose
  Result(Error error) : state_(std::move(error)) {}  // NOLINT

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  const T& value() const& { return std::get<T>(state_); }
  T& value() & { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  const T& operator*() const& { return value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<Error>(state_); }

 private:
  std::variant<T, Error> state_;
};

// Success, or the reason of a refusal. `return {};` is success.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}  // NOLINT

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_.value(); }

 private:
  std::optional<Error> error_;
};

}  // namespace velumo::sim
