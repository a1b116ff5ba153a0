#pragma once

#include "core/AppError.h"

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

namespace sculptory::core {

// A value or the user-facing error that prevented it. Services that read outside input
// return one instead of throwing; callers test it like an optional.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::move(value)) {}
    Result(AppError error) : m_state(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_state); }
    explicit operator bool() const { return ok(); }

    const T& value() const& { assert(ok()); return std::get<T>(m_state); }
    T& value() & { assert(ok()); return std::get<T>(m_state); }
    T&& value() && { assert(ok()); return std::get<T>(std::move(m_state)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }

    const AppError& error() const { assert(!ok()); return std::get<AppError>(m_state); }

private:
    std::variant<T, AppError> m_state;
};

// For operations that give nothing back on success.
struct Done {};
using Status = Result<Done>;

} // namespace sculptory::core
