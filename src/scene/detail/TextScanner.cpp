/*
 * Cuts a character range into words at whitespace and converts them with std::from_chars. One
 * cursor moves forward through it all, and newlines are counted only as whitespace is skipped,
 * which keeps the line number in step with the last word read.
 */
#include "scene/detail/TextScanner.h"

#include <charconv>

namespace sculptory::scene::detail {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

template <typename T>
bool parseWord(std::string_view word, T& value)
{
    // from_chars takes a leading minus but no plus, hence "+1.5" is read as "1.5".
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size();
}

} // namespace

void TextScanner::skipSpace()
{
    while (m_at < m_end && isSpace(*m_at)) {
        if (*m_at == '\n')
            ++m_line;
        ++m_at;
    }
}

bool TextScanner::atEnd()
{
    skipSpace();
    return m_at >= m_end;
}

std::string_view TextScanner::word()
{
    skipSpace();
    const char* first = m_at;
    while (m_at < m_end && !isSpace(*m_at))
        ++m_at;
    return {first, std::size_t(m_at - first)};
}

bool TextScanner::number(float& value)
{
    return parseWord(word(), value);
}

bool TextScanner::number(double& value)
{
    return parseWord(word(), value);
}

bool TextScanner::number(std::int64_t& value)
{
    return parseWord(word(), value);
}

// Stops on the newline, not past it, so that skipSpace still counts it.
void TextScanner::skipLine()
{
    while (m_at < m_end && *m_at != '\n')
        ++m_at;
}

} // namespace sculptory::scene::detail
