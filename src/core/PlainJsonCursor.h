#pragma once

#include <QtGlobal>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sculptory::core {

// Walks plain JSON text for the readers that take the application's own files straight from
// their bytes (the history, the drafts): spacing, punctuation, literals and strings without
// escapes. Every step returns false as soon as the text leaves what it reads with certainty,
// leaving the text to a JSON document; what it does pass is valid JSON.
class PlainJsonCursor {
public:
    PlainJsonCursor(const char* begin, const char* end) : m_at(begin), m_end(end) {}

    bool atEnd() const { return m_at == m_end; }

    // Called between every two tokens, where there is mostly nothing to skip or the one space
    // after a colon.
    Q_ALWAYS_INLINE void skipSpace()
    {
        if (m_at == m_end || static_cast<unsigned char>(*m_at) > ' ')
            return;
        if (*m_at == ' ' && m_end - m_at > 1 && static_cast<unsigned char>(m_at[1]) > ' ') {
            ++m_at;
            return;
        }
        skipSpaceRun();
    }

    bool consume(char c)
    {
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    bool readLiteral(std::string_view literal)
    {
        if (std::size_t(m_end - m_at) < literal.size() || std::memcmp(m_at, literal.data(), literal.size()) != 0)
            return false;
        m_at += literal.size();
        return true;
    }

    // Passes `"text"` when the text is there, as a string without escapes.
    bool passQuoted(std::string_view text)
    {
        const std::size_t length = text.size() + 2;
        if (std::size_t(m_end - m_at) < length || m_at[0] != '"' || m_at[length - 1] != '"'
            || std::memcmp(m_at + 1, text.data(), text.size()) != 0)
            return false;
        m_at += length;
        return true;
    }

    // A member's key and the colon after it, with the spaces around them.
    bool readKey(std::string_view& key)
    {
        if (!readString(key))
            return false;
        skipSpace();
        if (!consume(':'))
            return false;
        skipSpace();
        return true;
    }

    // A string without escapes, of well-formed UTF-8 without control characters.
    bool readString(std::string_view& text)
    {
        if (!consume('"'))
            return false;
        const char* start = m_at;
        while (true) {
            m_at = skipPlainText(m_at, m_end);
            if (m_at == m_end)
                return false;
            const auto byte = static_cast<unsigned char>(*m_at);
            if (byte == '"') {
                text = std::string_view(start, std::size_t(m_at - start));
                ++m_at;
                return true;
            }
            if (byte == '\\' || byte < 0x20)
                return false;
            if (byte < 0x80)
                ++m_at;
            else if (!skipUtf8Sequence())
                return false;
        }
    }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    // The application writes its history indented: before every key a line break and a run of
    // spaces, passed here many bytes at a time.
    Q_NEVER_INLINE void skipSpaceRun()
    {
#if defined(__SSE2__)
        const __m128i space = _mm_set1_epi8(' ');
        const __m128i lineBreak = _mm_set1_epi8('\n');
        const __m128i carriageReturn = _mm_set1_epi8('\r');
        const __m128i tab = _mm_set1_epi8('\t');
        while (m_end - m_at >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_at));
            const __m128i blank = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, lineBreak)),
                                               _mm_or_si128(_mm_cmpeq_epi8(bytes, carriageReturn), _mm_cmpeq_epi8(bytes, tab)));
            if (const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xFFFFu) {
                m_at += std::countr_zero(others);
                return;
            }
            m_at += 16;
        }
#endif
        while (m_at != m_end && isSpace(*m_at))
            ++m_at;
    }

    // Most of a history's bytes are plain ASCII text: passes over it, many bytes at a time, up
    // to the first byte that is not ASCII or is a quote, a backslash or a control character,
    // or to the last few bytes of the text.
    static const char* skipPlainText(const char* at, const char* end)
    {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i space = _mm_set1_epi8(0x20);
        while (end - at >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            // Compared as signed bytes, those below a space are the control characters and
            // every byte from 0x80 on.
            const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                                 _mm_cmplt_epi8(bytes, space));
            if (const int marks = _mm_movemask_epi8(special))
                return at + std::countr_zero(static_cast<unsigned>(marks));
            at += 16;
        }
#else
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        const auto hasZeroByte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
        while (end - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, at, sizeof word);
            // Bytes after a marked one may be marked wrongly (a borrow runs on); the first
            // marked byte is always right.
            const std::uint64_t marks = (word & highs) | ((word - ones * 0x20) & ~word & highs)
                | hasZeroByte(word ^ (ones * '"')) | hasZeroByte(word ^ (ones * '\\'));
            if (marks != 0) {
                if constexpr (std::endian::native == std::endian::little)
                    return at + std::countr_zero(marks) / 8;
                else
                    return at + std::countl_zero(marks) / 8;
            }
            at += 8;
        }
#endif
        return at;
    }

    // One multi-byte UTF-8 sequence as RFC 3629 allows it: no overlong forms, no surrogates,
    // nothing above U+10FFFF.
    bool skipUtf8Sequence()
    {
        const auto lead = static_cast<unsigned char>(*m_at);
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        int continuations = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            continuations = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuations = 2;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            continuations = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (m_end - m_at <= continuations)
            return false;
        for (int i = 1; i <= continuations; ++i) {
            const auto byte = static_cast<unsigned char>(m_at[i]);
            if (byte < low || byte > high)
                return false;
            low = 0x80;
            high = 0xBF;
        }
        m_at += continuations + 1;
        return true;
    }

protected:
    const char* m_at;
    const char* m_end;
};

} // namespace sculptory::core
