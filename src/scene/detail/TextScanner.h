#pragma once

#include <cstdint>
#include <string_view>

// Reads whitespace-separated words and numbers from the text of a model file (ASCII STL and
// PLY), counting lines for error messages. Numbers are read the same whatever the user's
// locale ("." is the decimal separator). It never reads past the end it was given.
namespace sculptory::scene::detail {

class TextScanner {
public:
    TextScanner(const char* begin, std::int64_t size) : m_at(begin), m_end(begin + size) {}

    // True when only whitespace is left.
    bool atEnd();
    // The next word (empty at the end).
    std::string_view word();
    // The next word as a number; false (nothing read) when it is not one.
    bool number(float& value);
    bool number(double& value);
    bool number(std::int64_t& value);
    // Skips the rest of the current line.
    void skipLine();

    // The 1-based line the scanner is on.
    std::int64_t line() const { return m_line; }
    const char* position() const { return m_at; }

private:
    void skipSpace();

    const char* m_at;
    const char* m_end;
    std::int64_t m_line = 1;
};

} // namespace sculptory::scene::detail
