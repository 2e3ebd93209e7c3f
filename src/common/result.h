#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/message.h"

namespace qm {

// A failure: what it says by code and arguments, and the English text made from them once,
// for the log and the command line. Callers decide by code(), never by the text.
struct Error {
    Message what;
    std::string message;
    int status = 0;  // Code::HttpStatus: the answer's HTTP status

    Error() = default;
    explicit Error(Message m) : what(std::move(m)), message(what.text()) {}
    Code code() const { return what.code(); }
    bool has(Code c) const { return what.has(c); }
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
    const Error& failure() const { return std::get<1>(v_); }
    Code code() const { return ok() ? Code::Other : failure().code(); }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : failed_(true), error_(std::move(error)) {}

    bool ok() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return ok(); }
    const std::string& error() const { return error_.message; }
    const Error& failure() const { return error_; }
    Code code() const { return ok() ? Code::Other : error_.code(); }

private:
    bool failed_ = false;
    Error error_;
};

using Status = Result<void>;

// Free text, for messages that have no code yet.
inline Error fail(std::string message) { return Error(Message::free(std::move(message))); }
inline Error fail(Message message) { return Error(std::move(message)); }
inline Error fail(Code code, std::vector<std::string> args = {}) { return Error(Message(code, std::move(args))); }
// The same failure again (a step passing on what the step below it said).
inline Error fail(const Error& error) { return error; }

}  // namespace qm
