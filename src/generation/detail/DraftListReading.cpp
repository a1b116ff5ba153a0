/*
 * Reads the draft list in two stages: a strict hand-written scan of the plain form, then a full
 * JSON parse if the scan gives up. The scan keeps views into the input text and makes strings only
 * once a record is complete, so the text must outlive the call. Both stages are all or nothing:
 * one unreadable record means no list at all. An empty array is a valid list without drafts, which
 * differs from no result.
 */
#include "generation/detail/DraftListReading.h"

#include "core/IsoDateTime.h"
#include "core/PlainJsonCursor.h"

#include <nlohmann/json.hpp>

#include <array>
#include <string_view>

namespace sculptory::generation::detail {

namespace {

// The position of each key is its index into `kDraftKeys`, `seen` and `texts`, so the names below
// must stay in this order. `count` gives the number of keys and must stay last.
enum class DraftKey { id, name, createdAt, updatedAt, presetRaw, useFixedSeed, seedText, hasPrepared, viewsHavePrepared, count };

constexpr std::array<std::string_view, std::size_t(DraftKey::count)> kDraftKeys = {
    "id", "name", "createdAt", "updatedAt", "presetRaw", "useFixedSeed", "seedText", "hasPrepared", "viewsHavePrepared"};

// Reads the plain form by hand: twenty drafts through a JSON document cost several times their
// reading, on every start. It answers only for text it fully understands and gives up on
// anything else (an escape, a number, another key, a key twice), leaving the verdict to the
// document, so it is never more lenient than the document nor reads a text differently.
class PlainDraftScan : private core::PlainJsonCursor {
public:
    explicit PlainDraftScan(QByteArrayView text)
        : PlainJsonCursor(text.data(), text.data() + text.size())
    {
    }

    std::optional<QList<DraftRecord>> list()
    {
        QList<DraftRecord> drafts;
        if (!take('['))
            return std::nullopt;
        // An empty array skips the loop. Inside it a comma must be followed by another record, so
        // "[{...},]" fails at the missing brace.
        if (!take(']')) {
            do {
                std::optional<DraftRecord> draft = record();
                if (!draft)
                    return std::nullopt;
                drafts << std::move(*draft);
            } while (take(','));
            if (!take(']'))
                return std::nullopt;
        }
        // Only spacing may follow the closing bracket; anything else leaves the text to the
        // document.
        skipSpace();
        if (!atEnd())
            return std::nullopt;
        return drafts;
    }

private:
    // Takes `c` after any spacing.
    bool take(char c)
    {
        skipSpace();
        return consume(c);
    }

    std::optional<bool> flag()
    {
        skipSpace();
        if (readLiteral("true"))
            return true;
        // Trying the second word here relies on the failed first try having left the position
        // where it was.
        if (readLiteral("false"))
            return false;
        return std::nullopt;
    }

    // A string's bytes after any spacing: none for an escape, a control character or bytes
    // that are not UTF-8.
    std::optional<std::string_view> string()
    {
        skipSpace();
        std::string_view bytes;
        if (!readString(bytes))
            return std::nullopt;
        return bytes;
    }

    std::optional<DraftRecord> record()
    {
        if (!take('{'))
            return std::nullopt;
        // Tracks which keys have appeared. It catches repeats during the loop and missing keys
        // after it.
        std::array<bool, kDraftKeys.size()> seen{};
        std::array<std::string_view, kDraftKeys.size()> texts;
        bool useFixedSeed = false;
        bool hasPrepared = false;
        QList<bool> viewsHavePrepared;
        do {
            const std::optional<std::string_view> key = string();
            if (!key || !take(':'))
                return std::nullopt;
            std::size_t index = 0;
            // The search ends at the key's index, for example 6 for "seedText", or at the array's
            // size for an unknown key.
            while (index < kDraftKeys.size() && kDraftKeys[index] != *key)
                ++index;
            if (index == kDraftKeys.size() || seen[index])
                return std::nullopt;
            seen[index] = true;
            switch (DraftKey(index)) {
            case DraftKey::useFixedSeed:
            case DraftKey::hasPrepared: {
                const std::optional<bool> value = flag();
                if (!value)
                    return std::nullopt;
                (DraftKey(index) == DraftKey::useFixedSeed ? useFixedSeed : hasPrepared) = *value;
                break;
            }
            case DraftKey::viewsHavePrepared:
                if (!take('['))
                    return std::nullopt;
                // "[]" leaves the list of flags empty, yet the key still counts as present.
                if (!take(']')) {
                    do {
                        const std::optional<bool> value = flag();
                        if (!value)
                            return std::nullopt;
                        viewsHavePrepared << *value;
                    } while (take(','));
                    if (!take(']'))
                        return std::nullopt;
                }
                break;
            // The six remaining keys all hold strings, the two dates included. Their bytes are
            // only noted here and converted after the object has closed.
            default: {
                const std::optional<std::string_view> value = string();
                if (!value)
                    return std::nullopt;
                texts[index] = *value;
                break;
            }
            }
        } while (take(','));
        if (!take('}'))
            return std::nullopt;
        // Without this check a missing flag would pass as false and a missing string as empty.
        for (const bool found : seen)
            if (!found)
                return std::nullopt;

        const auto text = [&](DraftKey key) {
            const std::string_view bytes = texts[std::size_t(key)];
            return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        };
        // A date this parser does not take ends the scan, not the whole reading: the document
        // stage still decides about the text.
        const auto createdAt = core::parseIsoDateTimeUtf8(texts[std::size_t(DraftKey::createdAt)]);
        const auto updatedAt = core::parseIsoDateTimeUtf8(texts[std::size_t(DraftKey::updatedAt)]);
        if (!createdAt || !updatedAt)
            return std::nullopt;
        // The values go in by position, so their order has to follow what DraftRecord expects.
        // Several neighbours share a type, and a swap of those would still compile.
        return DraftRecord{text(DraftKey::id),       text(DraftKey::name),     *createdAt,  *updatedAt,
                           text(DraftKey::presetRaw), useFixedSeed,            text(DraftKey::seedText), hasPrepared,
                           std::move(viewsHavePrepared)};
    }
};

} // namespace

std::optional<QList<DraftRecord>> scanDraftList(QByteArrayView json)
{
    return PlainDraftScan(json).list();
}

std::optional<QList<DraftRecord>> readDraftListThroughDocument(QByteArrayView json)
{
    // With exceptions turned off, invalid JSON yields a discarded value, which is not an array and
    // so fails the next check.
    const nlohmann::json array = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    if (!array.is_array())
        return std::nullopt;
    QList<DraftRecord> drafts;
    for (const nlohmann::json& element : array) {
        std::optional<DraftRecord> record = DraftRecord::fromJson(element);
        if (!record)
            return std::nullopt;
        drafts << std::move(*record);
    }
    return drafts;
}

std::optional<QList<DraftRecord>> readDraftList(QByteArrayView json)
{
    // Drafts scanned before a failure are dropped, and the document reads the text again from its
    // start, so results of the two stages never mix.
    if (std::optional<QList<DraftRecord>> drafts = scanDraftList(json))
        return drafts;
    return readDraftListThroughDocument(json);
}

} // namespace sculptory::generation::detail
