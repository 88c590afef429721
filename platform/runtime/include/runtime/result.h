#pragma once
/// The one way the engine's public API reports failure.
///
/// - A creator or parser that makes a value returns `Result<T>`: the value, or the `Error` that
///   prevented it. `Result<std::unique_ptr<T>>` for objects that are owned by the caller.
/// - An operation that makes nothing returns `Status`: success, or an `Error`.
///
/// Both are `[[nodiscard]]`; reading the value of a failed result (or the error of a good one) aborts,
/// so a forgotten check fails loudly instead of reading garbage. Every header says which creator returns
/// what on failure.

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace ironpaw {

/// What went wrong and where.
struct Error {
    /// Full text, ready to log, e.g. "assets/scenes/menu.scene:12: unknown field 'colour'".
    std::string message;
    /// Byte offset in the input where the offending record or value starts; 0 when the error has no
    /// position in an input (file system errors, writer errors).
    std::size_t offset = 0;
    /// What the error is about inside the input (a record type, a field name); empty when none.
    std::string record;
};

/// A value or the error that prevented it.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : data_(std::move(value)) {}
    Result(Error error) : data_(std::move(error)) {}

    /// True when a value is held.
    bool Ok() const { return data_.index() == 0; }
    explicit operator bool() const { return Ok(); }

    /// The value [Limit: only when Ok(); aborts otherwise].
    T& Get() & { return *Checked(std::get_if<0>(&data_)); }
    const T& Get() const& { return *Checked(std::get_if<0>(&data_)); }
    T&& Get() && { return std::move(*Checked(std::get_if<0>(&data_))); }
    /// The error [Limit: only when !Ok(); aborts otherwise].
    const Error& GetError() const { return *Checked(std::get_if<1>(&data_)); }

private:
    template <typename P>
    static P* Checked(P* p) {
        if (p == nullptr) std::abort();
        return p;
    }
    std::variant<T, Error> data_;
};

/// Success, or the error of an operation that returns nothing.
class [[nodiscard]] Status {
public:
    /// Success.
    Status() = default;
    Status(Error error) : error_(std::move(error)) {}

    bool Ok() const { return !error_.has_value(); }
    explicit operator bool() const { return Ok(); }
    /// The error [Limit: only when !Ok(); aborts otherwise].
    const Error& GetError() const {
        if (!error_) std::abort();
        return *error_;
    }

private:
    std::optional<Error> error_;
};

}  // namespace ironpaw
