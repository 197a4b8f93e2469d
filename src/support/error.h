// Errors are plain values: a message that each layer prefixes with its own
// context ("reading x: <cause>"). Nothing here throws.
#pragma once

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zarn {

class Error {
public:
    explicit Error(std::string message) : message_(std::move(message)) {}
    const std::string& message() const { return message_; }

private:
    std::string message_;
};

// errorf builds an error from a format string, like fmt::format.
template <typename... Args>
Error errorf(fmt::format_string<Args...> f, Args&&... args) {
    return Error(fmt::format(f, std::forward<Args>(args)...));
}

// wrap puts context in front of a cause: wrap(err, "reading {}", p) gives
// "reading p: <cause>".
template <typename... Args>
Error wrap(const Error& cause, fmt::format_string<Args...> f, Args&&... args) {
    std::string ctx = fmt::format(f, std::forward<Args>(args)...);
    ctx += ": ";
    ctx += cause.message();
    return Error(std::move(ctx));
}

// Status is the result of an operation with no value. It reads like
// Result: ok() on success, error() otherwise; ignoring one is a warning.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error err) : err_(std::move(err)) {}  // NOLINT: implicit by design
    bool ok() const { return !err_.has_value(); }
    const Error& error() const { return *err_; }

private:
    std::optional<Error> err_;
};

inline Status ok() { return Status(); }

// Result holds either a value or an error.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::move(value)) {}  // NOLINT: implicit by design
    Result(Error err) : v_(std::move(err)) {}  // NOLINT
    bool ok() const { return v_.index() == 0; }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }
    T& operator*() & { return std::get<0>(v_); }
    const T& operator*() const& { return std::get<0>(v_); }
    T&& operator*() && { return std::get<0>(std::move(v_)); }
    const Error& error() const { return std::get<1>(v_); }
    // status drops the value: ok, or the error.
    Status status() const { return ok() ? Status() : Status(error()); }

private:
    std::variant<T, Error> v_;
};

}  // namespace zarn
