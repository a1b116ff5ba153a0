#pragma once

#include "scene/detail/UsdaParser.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Reads USD layers in their binary "crate" form (.usdc) into the same plain records the
// text parser gives, so both forms go through one composer. Every offset, count and index
// is checked against the file before it is used; a file that lies about its sizes is
// refused rather than trusted.
namespace sculptory::scene::detail::Crate {

// What the structural sections hold, for tests and diagnostics.
struct Summary {
    int major = 0, minor = 0, patch = 0;
    std::uint64_t tokens = 0, strings = 0, fields = 0, fieldSetEntries = 0, paths = 0, specs = 0;
};

bool isCrate(std::string_view bytes);

// The layer, or nothing with `error` set to a short English predicate for "its USD layer …"
// ("is damaged (the path tree points outside the file)").
std::optional<Usda::Layer> read(std::string_view bytes, std::string* error, Summary* summary = nullptr);

} // namespace sculptory::scene::detail::Crate
