/*
 * Carries either a value or an error message out of a step that can fail. Functions return a plain
 * value or fail(...), both of which convert to Result; callers test ok() before they touch either
 * side.
 */
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace qm {

// A failure carries the message text that the caller logs or shows.
struct Error {
    std::string message;
};

// The value of a step that can fail with a message.
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const noexcept { return v_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    // std::get throws std::bad_variant_access if the result holds an error; error() does the same
    // on a success.
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const { return std::get<1>(v_).message; }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : failed_(true), message_(std::move(error.message)) {}

    bool ok() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return ok(); }
    // Empty on success; unlike the general template, this one does not throw.
    const std::string& error() const { return message_; }

private:
    bool failed_ = false;
    std::string message_;
};

using Status = Result<void>;

// Gives an Error rather than a Result, so one call fits functions of any result type.
inline Error fail(std::string message) { return Error{std::move(message)}; }

}  // namespace qm
