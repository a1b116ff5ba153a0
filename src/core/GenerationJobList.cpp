#include "core/GenerationJobList.h"

#include "core/PlainJsonCursor.h"

#include <nlohmann/json.hpp>

#include <QIODevice>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sculptory::core {

namespace {

// The keys of a job record, as GenerationJob::toJson writes them.
enum class JobKey {
    id,
    name,
    createdAt,
    preset,
    seed,
    status,
    backendID,
    runtimeSeconds,
    jobFolderPath,
    inputImagePath,
    preparedImagePath,
    glbPath,
    usdzPath,
    previewImagePath,
    errorMessage,
    meshStats,
    outputMode,
    optimizedModelPath,
    generatorID,
    imported,
    count
};

constexpr std::array<std::string_view, std::size_t(JobKey::count)> kJobKeys = {
    "id",           "name",         "createdAt",     "preset",           "seed",
    "status",       "backendID",    "runtimeSeconds", "jobFolderPath",   "inputImagePath",
    "preparedImagePath", "glbPath", "usdzPath",      "previewImagePath", "errorMessage",
    "meshStats",    "outputMode",   "optimizedModelPath", "generatorID", "imported",
};
static_assert(kJobKeys[std::size_t(JobKey::imported)] == "imported");

constexpr std::array<std::string_view, 3> kMeshStatsKeys = {"triangles", "textureSize", "fileSizeBytes"};

template <std::size_t N>
int keyIndex(const std::array<std::string_view, N>& keys, std::string_view key)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (keys[i] == key)
            return int(i);
    }
    return -1;
}

// The order of the keys in the last object of one kind: the application writes every record
// with its keys in one order, so the key after the one just read is tried before the others.
template <std::size_t N>
class KeyOrder {
public:
    KeyOrder() { m_next.fill(-1); }

    // The index of `key` in `keys` (or -1), coming after the key at `previous` (-1 first).
    int find(const std::array<std::string_view, N>& keys, int previous, std::string_view key)
    {
        std::int8_t& next = m_next[previous < 0 ? N : std::size_t(previous)];
        if (next >= 0 && keys[std::size_t(next)] == key)
            return next;
        const int index = keyIndex(keys, key);
        next = std::int8_t(index);
        return index;
    }

    // The index of the key that came after the key at `previous` last time, or -1.
    int predicted(int previous) const { return m_next[previous < 0 ? N : std::size_t(previous)]; }

private:
    std::array<std::int8_t, N + 1> m_next; // for each key, then for the start of an object
};

// A JSON number as the document would hold it: a whole number of at most 18 digits, or a
// number with a fraction or an exponent.
struct ScannedNumber {
    bool integer;
    std::int64_t whole;
    double real;

    // As jsonWholeNumber reads it.
    std::optional<std::int64_t> wholeNumber() const
    {
        if (integer)
            return whole;
        if (!std::isfinite(real) || std::trunc(real) != real || real < -9223372036854775808.0
            || real >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(real);
    }
    double value() const { return integer ? double(whole) : real; }
};

// The value under one key of a record, as far as decoding needs it.
struct ScannedValue {
    enum class Kind : std::uint8_t { missing, null, string, number, boolean, object, other };
    Kind kind = Kind::missing;
    std::string_view text;
    ScannedNumber number;
    bool flag = false;
};

// Reads the plain JSON the application writes, straight from the bytes. Every read returns
// false as soon as the text leaves what it reads with certainty; the whole text is then read
// through a document instead. What it does read is valid JSON, and it decodes each record as
// GenerationJob::fromJson would.
class DirectJobListReader : private PlainJsonCursor {
public:
    DirectJobListReader(QByteArrayView text, SecondFraction fraction)
        : PlainJsonCursor(text.data(), text.data() + text.size()), m_fraction(fraction)
    {
    }

    // Reads `device` from where it stands, `pieceBytes` at a time.
    DirectJobListReader(QIODevice& device, qsizetype pieceBytes, SecondFraction fraction)
        : PlainJsonCursor(nullptr, nullptr)
        , m_fraction(fraction)
        , m_device(&device)
        , m_pieceBytes(std::max<qsizetype>(1, pieceBytes))
    {
    }

    std::optional<GenerationJobList> read()
    {
        GenerationJobList list;
        skipSpaceAcrossPieces();
        if (!consume('['))
            return std::nullopt;
        skipSpaceAcrossPieces();
        if (!consume(']')) {
            do {
                skipSpaceAcrossPieces();
                const char* start = m_at;
                // A record that does not read may only be cut by the end of the piece: it is
                // read again from its start with the next piece behind it, until the text ends.
                while (!readElement(list)) {
                    if (!readMore(start))
                        return std::nullopt;
                    start = m_at;
                }
                if (list.jobs.size() == 1)
                    reserveLike(list, m_at - start);
                skipSpaceAcrossPieces();
            } while (consume(','));
            if (!consume(']'))
                return std::nullopt;
        }
        skipSpaceAcrossPieces();
        if (m_at != m_end)
            return std::nullopt;
        return list;
    }

private:
    using Kind = ScannedValue::Kind;
    static constexpr int kMaxDepth = 64;

    // Room for as many more records as the rest of the text holds at the size of the first
    // (and an eighth more), so that a long history is not moved again and again as it grows.
    void reserveLike(GenerationJobList& list, std::ptrdiff_t firstRecordBytes) const
    {
        constexpr std::ptrdiff_t kSmallestRecordBytes = 100;
        std::ptrdiff_t rest = m_end - m_at;
        if (m_device && !m_device->isSequential())
            rest += std::ptrdiff_t(std::max<qint64>(0, m_device->size() - m_device->pos()));
        const std::ptrdiff_t estimate = rest / std::max(firstRecordBytes, kSmallestRecordBytes);
        list.jobs.reserve(qsizetype(1 + estimate + estimate / 8));
    }

    void skipSpaceAcrossPieces()
    {
        skipSpace();
        while (m_at == m_end && readMore(m_at))
            skipSpace();
    }

    // Brings in the device's next piece behind the text from `keep` on, which moves to the
    // front of the buffer (a larger one when it fills most of it); the cursor goes back to
    // `keep`. False once the device has no more (or does not read).
    bool readMore(const char* keep)
    {
        if (!m_device || m_deviceDone)
            return false;
        const qsizetype kept = qsizetype(m_end - keep);
        if (m_capacity - kept < std::max<qsizetype>(1, m_pieceBytes / 2)) {
            const qsizetype capacity = std::max(m_pieceBytes, 2 * m_capacity);
            auto buffer = std::make_unique_for_overwrite<char[]>(std::size_t(capacity));
            if (kept > 0)
                std::memcpy(buffer.get(), keep, std::size_t(kept));
            m_buffer = std::move(buffer);
            m_capacity = capacity;
        } else if (kept > 0) {
            std::memmove(m_buffer.get(), keep, std::size_t(kept));
        }
        const qint64 read = m_device->read(m_buffer.get() + kept, m_capacity - kept);
        m_at = m_buffer.get();
        m_end = m_at + kept + std::max<qint64>(0, read);
        if (read <= 0) {
            m_deviceDone = true;
            return false;
        }
        return true;
    }

    bool readElement(GenerationJobList& list)
    {
        if (atEnd())
            return false;
        if (*m_at != '{') {
            list.partial = true; // not an object: no record
            return skipValue(0);
        }
        std::array<ScannedValue, std::size_t(JobKey::count)> values;
        m_recordMeshStats.reset();
        if (!readRecord(values))
            return false;
        // Decoded in its place in the list rather than moved there.
        if (!decode(values, list.jobs.emplace_back())) {
            list.jobs.removeLast();
            list.partial = true;
        }
        return true;
    }

    // Reads the object at m_at: the values of known keys into `values`, others skipped.
    template <std::size_t N>
    bool readObject(const std::array<std::string_view, N>& keys, KeyOrder<N>& order, std::array<ScannedValue, N>& values,
                    int depth, bool (DirectJobListReader::*readKnown)(int, ScannedValue&, int))
    {
        ++m_at; // '{'
        skipSpace();
        if (consume('}'))
            return true;
        int previous = -1;
        do {
            skipSpace();
            int index = order.predicted(previous);
            if (index < 0 || !passQuoted(keys[std::size_t(index)])) {
                std::string_view key;
                if (!readString(key))
                    return false;
                index = order.find(keys, previous, key);
            }
            skipSpace();
            if (!consume(':'))
                return false;
            skipSpace();
            previous = index;
            if (index < 0) {
                if (!skipValue(depth + 1))
                    return false;
            } else {
                ScannedValue& value = values[std::size_t(index)];
                if (value.kind != Kind::missing)
                    return false; // a repeated key: the document keeps the last, left to it
                if (!(this->*readKnown)(index, value, depth + 1))
                    return false;
            }
            skipSpace();
        } while (consume(','));
        return consume('}');
    }

    bool readRecord(std::array<ScannedValue, std::size_t(JobKey::count)>& values)
    {
        return readObject(kJobKeys, m_jobKeyOrder, values, 1, &DirectJobListReader::readRecordValue);
    }

    bool readRecordValue(int index, ScannedValue& value, int depth)
    {
        if (JobKey(index) == JobKey::meshStats && !atEnd() && *m_at == '{') {
            std::array<ScannedValue, kMeshStatsKeys.size()> fields;
            if (!readObject(kMeshStatsKeys, m_meshStatsKeyOrder, fields, depth, &DirectJobListReader::readScalar))
                return false;
            value.kind = Kind::object;
            m_recordMeshStats = decodeMeshStats(fields);
            return true;
        }
        return readScalar(index, value, depth);
    }

    // Reads any value; strings, numbers, booleans and null are kept, the rest only passed.
    bool readScalar(int, ScannedValue& value, int depth)
    {
        if (atEnd())
            return false;
        switch (*m_at) {
        case '"':
            value.kind = Kind::string;
            return readString(value.text);
        case 't':
            value.kind = Kind::boolean;
            value.flag = true;
            return readLiteral("true");
        case 'f':
            value.kind = Kind::boolean;
            return readLiteral("false");
        case 'n':
            value.kind = Kind::null;
            return readLiteral("null");
        case '{':
        case '[':
            value.kind = Kind::other;
            return skipValue(depth);
        default:
            value.kind = Kind::number;
            return readNumber(&value.number);
        }
    }

    bool skipValue(int depth)
    {
        if (atEnd() || depth > kMaxDepth)
            return false;
        switch (*m_at) {
        case '{':
        case '[': {
            const char close = *m_at == '{' ? '}' : ']';
            const bool object = close == '}';
            ++m_at;
            skipSpace();
            if (consume(close))
                return true;
            do {
                skipSpace();
                std::string_view key;
                if (object && !readKey(key))
                    return false;
                if (!skipValue(depth + 1))
                    return false;
                skipSpace();
            } while (consume(','));
            return consume(close);
        }
        case '"': {
            std::string_view text;
            return readString(text);
        }
        case 't':
            return readLiteral("true");
        case 'f':
            return readLiteral("false");
        case 'n':
            return readLiteral("null");
        default:
            return readNumber(nullptr);
        }
    }

    // A number in JSON's grammar; its value goes to `number` when one is given.
    bool readNumber(ScannedNumber* number)
    {
        const char* start = m_at;
        const auto isDigit = [this] { return m_at != m_end && unsigned(static_cast<unsigned char>(*m_at)) - '0' <= 9u; };
        const auto skipDigits = [&] {
            if (!isDigit())
                return false;
            while (isDigit())
                ++m_at;
            return true;
        };
        consume('-');
        const char* digits = m_at;
        // The whole part's value is taken as it is passed (a number of more than 18 digits,
        // where it may wrap, is refused below).
        std::uint64_t wholeValue = 0;
        if (consume('0')) {
            // a leading zero stands alone
        } else {
            for (; isDigit(); ++m_at)
                wholeValue = wholeValue * 10 + unsigned(*m_at - '0');
            if (m_at == digits)
                return false;
        }
        const std::size_t wholeDigits = std::size_t(m_at - digits);
        bool integer = true;
        if (consume('.')) {
            integer = false;
            if (!skipDigits())
                return false;
        }
        if (consume('e') || consume('E')) {
            integer = false;
            if (!consume('+'))
                consume('-');
            if (!skipDigits())
                return false;
        }
        // Every number is converted, also one that is only passed over: the document refuses
        // a number whose value is out of the range of a double (1e400), and the text with it.
        ScannedNumber scanned{integer, 0, 0.0};
        if (integer) {
            if (wholeDigits > 18)
                return false; // may leave the 64-bit range; the document knows how it reads
            const auto value = static_cast<std::int64_t>(wholeValue);
            scanned.whole = *start == '-' ? -value : value;
        } else {
            const auto [end, error] = std::from_chars(start, m_at, scanned.real);
            if (error != std::errc() || end != m_at)
                return false;
        }
        if (number)
            *number = scanned;
        return true;
    }

    static std::optional<MeshStats> decodeMeshStats(const std::array<ScannedValue, kMeshStatsKeys.size()>& fields)
    {
        std::array<std::int64_t, kMeshStatsKeys.size()> numbers{};
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].kind != Kind::number)
                return std::nullopt;
            const std::optional<std::int64_t> whole = fields[i].number.wholeNumber();
            if (!whole)
                return std::nullopt;
            numbers[i] = *whole;
        }
        return MeshStats{numbers[0], numbers[1], numbers[2]};
    }

    // Nearly every string of a history is ASCII (paths, names, identifiers): widened here many
    // bytes at a time; one with any other byte goes through Qt's UTF-8 decoder.
    static QString toQString(std::string_view text)
    {
        QString result(qsizetype(text.size()), Qt::Uninitialized);
        auto* out = reinterpret_cast<char16_t*>(result.data());
        const char* in = text.data();
        std::size_t left = text.size();
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; left >= 16; left -= 16, in += 16, out += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            if (_mm_movemask_epi8(bytes) != 0)
                return QString::fromUtf8(text.data(), qsizetype(text.size()));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
        }
#endif
        for (; left > 0; --left) {
            const auto byte = static_cast<unsigned char>(*in++);
            if (byte >= 0x80)
                return QString::fromUtf8(text.data(), qsizetype(text.size()));
            *out++ = char16_t(byte);
        }
        return result;
    }

    // As JsonFieldReader reads values: a missing or null optional key is absent; a missing
    // required key or a value of another kind fails the record. `widen` makes the string.
    template <typename Widen = QString (*)(std::string_view)>
    static bool required(const ScannedValue& value, QString& text, Widen&& widen = &toQString)
    {
        if (value.kind != Kind::string)
            return false;
        text = widen(value.text);
        return true;
    }

    template <typename Widen = QString (*)(std::string_view)>
    static bool optional(const ScannedValue& value, std::optional<QString>& text, Widen&& widen = &toQString)
    {
        if (value.kind == Kind::missing || value.kind == Kind::null)
            return true;
        if (value.kind != Kind::string)
            return false;
        text = widen(value.text);
        return true;
    }

    // An enumeration's raw value: short ASCII words, widened on the stack rather than made
    // into a string of their own.
    template <typename Convert, typename Value>
    static bool raw(const ScannedValue& value, Convert convert, std::optional<Value>& result)
    {
        if (value.kind != Kind::string)
            return false;
        std::array<char16_t, 32> wide;
        const std::string_view text = value.text;
        if (text.size() <= wide.size()
            && std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            std::copy(text.begin(), text.end(), wide.begin());
            result = convert(QStringView(wide.data(), qsizetype(text.size())));
        } else {
            result = convert(toQString(text));
        }
        return result.has_value();
    }

    // A value most records repeat from the one before (the engine and generator names): the
    // string made for the last such text is shared by the next record with the same bytes
    // instead of being widened and allocated again for each of a thousand records.
    class RepeatedText {
    public:
        QString operator()(std::string_view text)
        {
            if (!m_last || m_last->first != text)
                m_last.emplace(std::string(text), toQString(text));
            return m_last->second;
        }

    private:
        // The bytes are kept: a device's text is read a piece at a time into one buffer.
        std::optional<std::pair<std::string, QString>> m_last;
    };

    // Fills `job` (a new record) as GenerationJob::fromJson would; false when the record does not decode.
    bool decode(const std::array<ScannedValue, std::size_t(JobKey::count)>& values, GenerationJob& job)
    {
        const auto at = [&](JobKey key) -> const ScannedValue& { return values[std::size_t(key)]; };
        std::optional<GenerationPreset> preset;
        std::optional<JobStatus> status;
        const ScannedValue& seed = at(JobKey::seed);
        const std::optional<std::int64_t> seedNumber =
            seed.kind == Kind::number ? seed.number.wholeNumber() : std::nullopt;
        if (!seedNumber || *seedNumber < 0 || *seedNumber > 4294967295LL)
            return false;
        job.seed = static_cast<std::uint32_t>(*seedNumber);

        if (!required(at(JobKey::id), job.id) || !required(at(JobKey::name), job.name)
            || !required(at(JobKey::backendID), job.backendID, m_backendIDs)
            || !required(at(JobKey::jobFolderPath), job.jobFolderPath)
            || !raw(at(JobKey::preset), [](QStringView t) { return generationPresetFromRaw(t); }, preset)
            || !raw(at(JobKey::status), [](QStringView t) { return jobStatusFromRaw(t); }, status))
            return false;
        job.preset = *preset;
        job.status = *status;

        const ScannedValue& created = at(JobKey::createdAt);
        if (created.kind != Kind::string)
            return false;
        const std::optional<QDateTime> createdAt = parseIsoDateTimeUtf8(created.text, m_fraction);
        if (!createdAt)
            return false;
        job.createdAt = *createdAt;

        const ScannedValue& runtime = at(JobKey::runtimeSeconds);
        if (runtime.kind == Kind::number)
            job.runtimeSeconds = runtime.number.value();
        else if (runtime.kind != Kind::missing && runtime.kind != Kind::null)
            return false;

        if (!optional(at(JobKey::inputImagePath), job.inputImagePath)
            || !optional(at(JobKey::preparedImagePath), job.preparedImagePath)
            || !optional(at(JobKey::glbPath), job.glbPath) || !optional(at(JobKey::usdzPath), job.usdzPath)
            || !optional(at(JobKey::previewImagePath), job.previewImagePath)
            || !optional(at(JobKey::errorMessage), job.errorMessage)
            || !optional(at(JobKey::optimizedModelPath), job.optimizedModelPath)
            || !optional(at(JobKey::generatorID), job.generatorID, m_generatorIDs))
            return false;

        const ScannedValue& stats = at(JobKey::meshStats);
        if (stats.kind == Kind::object) {
            if (!m_recordMeshStats)
                return false;
            job.meshStats = m_recordMeshStats;
        } else if (stats.kind != Kind::missing && stats.kind != Kind::null) {
            return false;
        }

        const ScannedValue& mode = at(JobKey::outputMode);
        if (mode.kind != Kind::missing && mode.kind != Kind::null
            && !raw(mode, [](QStringView t) { return outputModeFromRaw(t); }, job.outputMode))
            return false;

        const ScannedValue& imported = at(JobKey::imported);
        if (imported.kind == Kind::boolean)
            job.imported = imported.flag;
        else if (imported.kind != Kind::missing && imported.kind != Kind::null)
            return false;
        return true;
    }

    SecondFraction m_fraction;
    KeyOrder<kJobKeys.size()> m_jobKeyOrder;
    KeyOrder<kMeshStatsKeys.size()> m_meshStatsKeyOrder;
    std::optional<MeshStats> m_recordMeshStats; // the decoding of the record's "meshStats" object
    RepeatedText m_backendIDs;
    RepeatedText m_generatorIDs;

    // Reading a device: its pieces go through one buffer.
    QIODevice* m_device = nullptr;
    qsizetype m_pieceBytes = 0;
    std::unique_ptr<char[]> m_buffer;
    qsizetype m_capacity = 0;
    bool m_deviceDone = false;
};

} // namespace

std::optional<GenerationJobList> readGenerationJobList(QByteArrayView json, SecondFraction fraction)
{
    if (std::optional<GenerationJobList> list = DirectJobListReader(json, fraction).read())
        return list;
    return readGenerationJobListThroughDocument(json, fraction);
}

std::optional<GenerationJobList> readGenerationJobList(QIODevice& device, SecondFraction fraction, qsizetype pieceBytes)
{
    const qint64 start = device.pos();
    if (std::optional<GenerationJobList> list = DirectJobListReader(device, pieceBytes, fraction).read())
        return list;
    if (!device.seek(start))
        return std::nullopt;
    return readGenerationJobListThroughDocument(device.readAll(), fraction);
}

std::optional<GenerationJobList> readGenerationJobListThroughDocument(QByteArrayView text, SecondFraction fraction)
{
    const nlohmann::json document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!document.is_array())
        return std::nullopt;
    GenerationJobList list;
    for (const nlohmann::json& element : document) {
        if (std::optional<GenerationJob> job = GenerationJob::fromJson(element, fraction))
            list.jobs.push_back(std::move(*job));
        else
            list.partial = true;
    }
    return list;
}

} // namespace sculptory::core
