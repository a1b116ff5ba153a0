/*
 * Counts runs per pack and queues promotions, granting one only when no run or other promotion
 * holds the pack. Each grant or run is a move-only lease, and dropping it calls back into the
 * hold, which then tries the next waiting request. Callbacks and signals run synchronously, so
 * they can re-enter the hold.
 */
#include "engines/EnginePackHold.h"

#include <QCoreApplication>

namespace sculptory::engines {

EnginePackHold::Lease& EnginePackHold::Lease::operator=(Lease&& other) noexcept
{
    if (this != &other) {
        // Gives up the lease held so far before taking the other; the self-check above keeps a
        // self-move from dropping it.
        release();
        m_hold = std::move(other.m_hold);
        m_packName = std::move(other.m_packName);
        m_kind = other.m_kind;
        other.m_hold = nullptr;
        other.m_packName.clear();
    }
    return *this;
}

void EnginePackHold::Lease::release()
{
    if (m_packName.isEmpty())
        return;
    // Emptying the name first makes a repeated or re-entrant release do nothing, and the local
    // copy outlives the call.
    const QString packName = std::exchange(m_packName, QString());
    if (EnginePackHold* hold = m_hold.data())
        hold->release(packName, m_kind);
    m_hold = nullptr;
}

EnginePackHold& EnginePackHold::shared()
{
    static EnginePackHold* hold = new EnginePackHold(QCoreApplication::instance());
    return *hold;
}

EnginePackHold::EnginePackHold(QObject* parent) : QObject(parent) {}

std::optional<EnginePackHold::Lease> EnginePackHold::tryBeginRun(const QString& packName)
{
    PackEntry& entry = m_packs[packName];
    // A waiting promotion also blocks new runs: with one run active and one request queued, a
    // second run is refused, so the count can reach zero.
    if (entry.promoting || !entry.waiting.isEmpty())
        return std::nullopt;
    ++entry.runs;
    return Lease(this, packName, Lease::Kind::run);
}

bool EnginePackHold::isRunning(const QString& packName) const
{
    return m_packs.value(packName).runs > 0;
}

EnginePackHold::RequestID EnginePackHold::requestPromotion(const QString& packName, std::function<void(Lease)> granted)
{
    const RequestID id = m_nextRequest++;
    m_packs[packName].waiting.append(Request{id, std::move(granted)});
    // May call the callback before the id is returned, so the callback cannot count on knowing it.
    grantNext(packName);
    return id;
}

// A request already granted has left the queue, so withdrawing it changes nothing.
void EnginePackHold::withdraw(RequestID request)
{
    for (auto it = m_packs.begin(); it != m_packs.end(); ++it) {
        QList<Request>& waiting = it->waiting;
        for (qsizetype i = 0; i < waiting.size(); ++i) {
            if (waiting.at(i).id != request)
                continue;
            waiting.removeAt(i);
            // Copied because a slot may change the table while the signal is being handled.
            const QString packName = it.key();
            if (waiting.isEmpty() && !it->promoting)
                emit runsMayStart(packName);
            return;
        }
    }
}

void EnginePackHold::release(const QString& packName, Lease::Kind kind)
{
    PackEntry& entry = m_packs[packName];
    if (kind == Lease::Kind::run) {
        Q_ASSERT(entry.runs > 0);
        --entry.runs;
    } else {
        entry.promoting = false;
    }
    grantNext(packName);
    // Looked up again, since the callback may have added packs and moved the entries.
    const PackEntry& after = m_packs[packName];
    if (kind == Lease::Kind::promotion && !after.promoting && after.waiting.isEmpty())
        emit runsMayStart(packName);
}

void EnginePackHold::grantNext(const QString& packName)
{
    PackEntry& entry = m_packs[packName];
    if (entry.runs > 0 || entry.promoting || entry.waiting.isEmpty())
        return;
    Request request = entry.waiting.takeFirst();
    // Set before the callback, so a run or request started inside it finds the pack taken.
    entry.promoting = true;
    // The callback may release the lease at once, which re-enters this hold; the entry is
    // not touched after the call.
    request.granted(Lease(this, packName, Lease::Kind::promotion));
}

} // namespace sculptory::engines

#include "moc_EnginePackHold.cpp"
