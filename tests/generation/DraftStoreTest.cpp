/*
 * Runs DraftStore against a temporary folder and compares two ways of reading its JSON list. The
 * store tests save through a helper that turns the save callback into a returned record, then look
 * at the files on disk, the list in memory and what a second store loads from the same folder. The
 * reading tests build text from known records or by hand and take the reading through a JSON
 * document as the reference. Each store test waits for loading to end before it looks at the
 * drafts, and for file work to end before it reads the folder by other means.
 */
#include "generation/DraftStore.h"
#include "generation/detail/DraftListReading.h"

#include "generation/GenerationTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimeZone>

namespace sculptory::generation {
namespace {

using gentest::testPhoto;
using gentest::waitUntil;
using testing::TempDir;
using testing::readFile;

// The answer comes through a callback, so waitUntil keeps the event loop running until it arrives.
// The separate done flag is needed because an empty record is also an answer: it is how a refused
// or failed save reports itself.
std::optional<DraftRecord> saveAndWait(DraftStore& store, const DraftInputs& inputs,
                                       const std::optional<QString>& id = std::nullopt)
{
    bool done = false;
    std::optional<DraftRecord> saved;
    store.save(inputs, id, [&](std::optional<DraftRecord> record) {
        saved = std::move(record);
        done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }));
    return saved;
}

// preparedViews holds view indexes counted from 0; views not in it get a null prepared image.
// inputs(3, {1}) gives three views of which only the middle one has a prepared picture.
DraftInputs inputs(int views, QList<int> preparedViews = {})
{
    DraftInputs in;
    in.name = "red mug";
    // The main photo uses seed 1 and the views start at seed 2, so no view has the colour of the
    // main photo in these tests.
    in.primary = makeSharedImage(testPhoto(32, 1));
    for (int i = 0; i < views; ++i)
        in.views << DraftInputs::View{makeSharedImage(testPhoto(32, i + 2)),
                                      preparedViews.contains(i) ? makeSharedImage(testPhoto(32, 9)) : nullptr};
    return in;
}

// Sorting by name lets a whole folder be compared with one fixed list. The hyphen sorts before the
// dot, which is why view-1-prepared.png is expected ahead of view-1.png.
QStringList files(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

TEST(DraftStoreTest, SavesImagesAndRecordsAndReplacesThemOnTheNextSave)
{
    TempDir dir;
    DraftStore store(dir.path());
    ASSERT_TRUE(waitUntil([&] { return store.isLoaded(); }));
    EXPECT_FALSE(saveAndWait(store, DraftInputs{}).has_value()); // no main photo
    EXPECT_TRUE(store.drafts().isEmpty());

    // Without an id the save makes a new draft; the id it returns is what the later saves pass in
    // to replace that same draft.
    const auto first = saveAndWait(store, inputs(3, {1}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->createdAt, first->updatedAt);
    EXPECT_EQ(first->viewsHavePrepared, QList<bool>({false, true, false}));
    EXPECT_EQ(files(store.folder(first->id)),
              QStringList({"primary.png", "view-0.png", "view-1-prepared.png", "view-1.png", "view-2.png"}));

    QThread::sleep(1); // a later whole second
    const auto second = saveAndWait(store, inputs(1), first->id);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->createdAt, first->createdAt);
    EXPECT_GT(second->updatedAt, first->updatedAt);
    // The first save left five files. The second has one view and no prepared picture, so the
    // files of views 1 and 2 must be gone, not just left out of the record.
    EXPECT_EQ(files(store.folder(first->id)), QStringList({"primary.png", "view-0.png"}));
    EXPECT_EQ(store.drafts().size(), 1);

    // A save that cannot write an image leaves the earlier save whole.
    DraftInputs broken = inputs(2);
    // A QImage without pixels cannot be encoded, while the main photo and view 0 are still good,
    // so only part of this save could be written.
    broken.views[1].image = makeSharedImage(QImage());
    EXPECT_FALSE(saveAndWait(store, broken, first->id).has_value());
    EXPECT_EQ(files(store.folder(first->id)), QStringList({"primary.png", "view-0.png"}));
    EXPECT_EQ(store.drafts().front(), *second);

    // The second store reads the same folder, so the first must finish writing before it opens;
    // otherwise it could load an older list or none.
    store.waitForFileWork();
    DraftStore reloaded(dir.path());
    ASSERT_TRUE(waitUntil([&] { return reloaded.isLoaded(); }));
    ASSERT_EQ(reloaded.drafts().size(), 1);
    EXPECT_EQ(reloaded.drafts().front(), *second);
    EXPECT_TRUE(reloaded.thumbnail(*second).has_value());
}

TEST(DraftStoreTest, AnUnreadableListIsKeptAsideNotOverwritten)
{
    TempDir dir;
    // This is well-formed JSON, so the refusal comes from the missing record keys and not from a
    // syntax error.
    dir.writeFile("drafts.json", "[{\"id\":\"A\",\"name\":\"x\"}]"); // keys missing
    DraftStore store(dir.path());
    ASSERT_TRUE(waitUntil([&] { return store.isLoaded(); }));
    EXPECT_TRUE(store.drafts().isEmpty());
    // Saving is what would overwrite drafts.json. The old text is then expected byte for byte
    // under the .corrupt name.
    ASSERT_TRUE(saveAndWait(store, inputs(0)));
    store.waitForFileWork();
    EXPECT_EQ(readFile(dir.filePath("drafts.json.corrupt")), "[{\"id\":\"A\",\"name\":\"x\"}]");
}

// drafts.json read directly must give what reading it through a JSON document gives, for every
// text: the same drafts, or no list. The direct reading answers for the list as the application
// writes it (and as a person might space it); every other text, valid or broken, goes to the
// document: a table of forms, every truncation of a list and single bytes changed throughout it.

DraftRecord draftForReading(const QString& id, const QString& name, QList<bool> views)
{
    // Whole seconds in UTC, with the update 90 seconds later at 03:05:35. The two times differ, so
    // a reading that swapped them would not compare equal.
    const QDateTime created(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    // Braced initialisers are evaluated left to right, so views.isEmpty() is read before views is
    // moved into the last member. Swapping the two would test a moved-from list.
    return DraftRecord{id, name, created, created.addSecs(90), QStringLiteral("balanced"), true, QStringLiteral("42"),
                       !views.isEmpty(), std::move(views)};
}

// The list as the application writes it.
QByteArray writtenDraftList(const QList<DraftRecord>& drafts)
{
    // Starting from an explicit array matters for an empty list: a default json value is null and
    // would be written as null instead of [].
    nlohmann::json array = nlohmann::json::array();
    for (const DraftRecord& draft : drafts)
        array.push_back(draft.toJson());
    const std::string text = array.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Reads the text all three ways: the direct reading, when it answers, gives what the document
// gives, and the reading the store uses gives it too. Returns whether the direct reading answered.
bool readsAsTheDocument(QByteArrayView text)
{
    const auto document = detail::readDraftListThroughDocument(text);
    const auto scanned = detail::scanDraftList(text);
    if (scanned) {
        EXPECT_TRUE(document.has_value()) << "read directly, refused by the document";
        if (document)
            EXPECT_EQ(*scanned, *document);
    }
    // Both sides are optionals, so this also covers refusal: when the document gives no list, the
    // reading the store uses must give none either.
    EXPECT_EQ(detail::readDraftList(text), document);
    return scanned.has_value();
}

// The first record has a plain ASCII name and no views, which makes it a simple base for byte
// edits. The second has two, three and four byte UTF-8 characters and a list of flags.
const QList<DraftRecord>& draftsForReading()
{
    static const QList<DraftRecord> drafts{
        draftForReading(QStringLiteral("9F3C0E1A-AB12-4C55-9C1D-0F2B3C4D5E6F"), QStringLiteral("Blue mug"), {}),
        draftForReading(QStringLiteral("draft-2"), QStringLiteral("Café crème ✓ 茶碗 😀"), {true, false, true}),
    };
    return drafts;
}

// An empty list is a result and differs from no list, so [] must give an empty QList and not an
// empty optional.
TEST(DraftListReading, TheWrittenListIsReadDirectlyAsItWasWritten)
{
    const QByteArray text = writtenDraftList(draftsForReading());
    EXPECT_EQ(detail::scanDraftList(text), draftsForReading());
    EXPECT_EQ(detail::readDraftList(text), draftsForReading());
    EXPECT_EQ(detail::readDraftList("[]"), QList<DraftRecord>());
}

TEST(DraftListReading, EveryFormReadsAsThroughTheDocument)
{
    const QByteArray drafts = writtenDraftList(draftsForReading());
    // A single record keeps the edits below narrow. Replacing 03:04:05Z touches createdAt alone,
    // as updatedAt is 90 seconds later, while replacing 2026-01-02 changes both dates.
    const QByteArray one = writtenDraftList({draftsForReading().first()});
    // One record with `members` in place of its usual ones.
    const auto record = [](const char* members) {
        // The fixed part ends in a comma and lacks hasPrepared and viewsHavePrepared, so members
        // must supply these two to make a full record, or leave one out to make a broken one.
        return QByteArray("[{\"id\":\"a\",\"name\":\"n\",\"createdAt\":\"2026-01-02T03:04:05Z\",\"updatedAt\":"
                          "\"2026-01-02T03:04:05Z\",\"presetRaw\":\"fast\",\"useFixedSeed\":false,\"seedText\":\"\",")
            + members + "}]";
    };
    const struct {
        const char* what;
        // A QByteArray can hold a zero byte. The case with a null in a name therefore passes the
        // length 8; without it the replacement would end after Blue.
        QByteArray text;
        // False covers both texts the document reads and texts it refuses; which of the two is not
        // recorded here. The noncharacter case is true because EF BF BF is well-formed UTF-8 for
        // U+FFFF, unlike F4 90 80 80, which would be U+110000.
        bool direct; // read directly, not through the document
    } cases[] = {
        {"as written", drafts, true},
        {"empty list", "[]", true},
        {"spaced as a person or another tool writes it",
         "[\n  {\"id\": \"a\", \"name\": \"n\", \"createdAt\": \"2026-01-02T03:04:05Z\", \"updatedAt\": "
         "\"2026-01-02T03:04:05Z\",\r\n\t\"presetRaw\": \"fast\", \"useFixedSeed\": false, \"seedText\": \"\", "
         "\"hasPrepared\": true, \"viewsHavePrepared\": [ true , false ] }\n]\n",
         true},
        {"keys in another order", record("\"viewsHavePrepared\":[],\"hasPrepared\":false"), true},
        {"last flags", record("\"hasPrepared\":false,\"viewsHavePrepared\":[false]"), true},
        {"a date with an offset", QByteArray(one).replace("03:04:05Z", "03:04:05+02:00"), true},
        // To the document, which reads them:
        {"escapes in a name", "[{\"id\":\"a\",\"name\":\"say \\\"hi\\\" \\u00e9\\ud83d\\ude00\",\"createdAt\":"
                              "\"2026-01-02T03:04:05Z\",\"updatedAt\":\"2026-01-02T03:04:05Z\",\"presetRaw\":\"fast\","
                              "\"useFixedSeed\":false,\"seedText\":\"\",\"hasPrepared\":false,\"viewsHavePrepared\":[]}]",
         false},
        {"a key of another version", record("\"hasPrepared\":false,\"viewsHavePrepared\":[],\"extra\":{\"n\":[1,2.5e3,null]}"),
         false},
        {"a key twice", record("\"hasPrepared\":false,\"viewsHavePrepared\":[],\"hasPrepared\":true"), false},
        {"byte order mark", "\xEF\xBB\xBF" + one, false},
        // To the document, which refuses them:
        {"not JSON", "drafts", false},
        {"empty file", "", false},
        {"an object", "{}", false},
        {"a record without a key", record("\"hasPrepared\":false"), false},
        {"a flag as a string", record("\"hasPrepared\":\"false\",\"viewsHavePrepared\":[]"), false},
        {"a view flag as a number", record("\"hasPrepared\":false,\"viewsHavePrepared\":[1]"), false},
        {"a date without its zone", QByteArray(one).replace("03:04:05Z", "03:04:05"), false},
        {"a date with a fraction", QByteArray(one).replace("03:04:05Z", "03:04:05.5Z"), false},
        {"an impossible date", QByteArray(one).replace("2026-01-02", "2026-02-30"), false},
        {"a comma too many", QByteArray(one).replace("}]", "},]"), false},
        {"text after the list", one + " []", false},
        {"a control character in a name", QByteArray(one).replace("Blue mug", "Blue\tmug"), false},
        {"a null in a name", QByteArray(one).replace("Blue mug", QByteArray("Blue\0mug", 8)), false},
        {"an overlong encoding", QByteArray(one).replace("Blue mug", "Blue\xC0\xAFmug"), false},
        {"a surrogate", QByteArray(one).replace("Blue mug", "Blue\xED\xA0\x80mug"), false},
        {"past the last code point", QByteArray(one).replace("Blue mug", "Blue\xF4\x90\x80\x80mug"), false},
        {"a cut sequence", QByteArray(one).replace("Blue mug", "Blue\xE2\x82mug"), false},
        {"a lone continuation byte", QByteArray(one).replace("Blue mug", "Blue\x80mug"), false},
        {"a noncharacter", QByteArray(one).replace("Blue mug", "Blue\xEF\xBF\xBFmug"), true},
    };
    for (const auto& c : cases) {
        // The expectations sit in a shared helper, so without this trace a failure would not say
        // which case it came from.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readsAsTheDocument(c.text), c.direct);
    }
}

TEST(DraftListReading, EveryTruncationAndChangedByteReadsAsThroughTheDocument)
{
    const QByteArray text = writtenDraftList(draftsForReading());
    // Runs from the empty text to one byte short of the whole; the complete text has its own test
    // above. The returned flag is ignored here, since only agreement matters and not which reading
    // answered.
    for (qsizetype length = 0; length < text.size(); ++length) {
        SCOPED_TRACE(::testing::Message() << "first " << length << " bytes");
        readsAsTheDocument(text.first(length));
    }
    for (qsizetype at = 0; at < text.size(); ++at) {
        // The bytes are JSON punctuation, the backslash that begins an escape, a digit, the first
        // letter of true, a space, a control character and a lone UTF-8 continuation byte. Where
        // the byte is already the one in place, the text stays as it was.
        for (const char byte : {'"', '\\', ',', '}', ']', '0', 't', ' ', '\x01', '\x80'}) {
            // A fresh copy for each change keeps the edits from adding up: writing to it detaches
            // it from text, so at most one byte differs.
            QByteArray changed = text;
            changed[at] = byte;
            // Going through unsigned char prints \x80 as 128; where char is signed it would show
            // as -128.
            SCOPED_TRACE(::testing::Message() << "byte " << at << " made " << int(static_cast<unsigned char>(byte)));
            readsAsTheDocument(changed);
        }
    }
}

} // namespace
} // namespace sculptory::generation
