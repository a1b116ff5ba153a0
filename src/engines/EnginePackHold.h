#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace sculptory::engines {

// Keeps engine runs and pack promotions apart, per pack: while a run of a pack's engine
// holds a lease, no promotion may replace or delete that pack's folders, and while a
// promotion holds or waits for the pack, no new run of it starts. A promotion that asked
// while runs were going is granted the moment the last run lets go, before any new run
// can begin, so a busy queue cannot keep an update waiting for ever.
//
// Lives on the GUI thread; leases are taken and dropped there.
class EnginePackHold : public QObject {
    Q_OBJECT
public:
    // What a run or a promotion holds; the hold is released when the lease goes.
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept { *this = std::move(other); }
        Lease& operator=(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() { release(); }

        bool isHeld() const { return !m_packName.isEmpty(); }
        const QString& packName() const { return m_packName; }
        void release();

    private:
        friend class EnginePackHold;
        enum class Kind { run, promotion };
        Lease(EnginePackHold* hold, QString packName, Kind kind)
            : m_hold(hold), m_packName(std::move(packName)), m_kind(kind) {}

        QPointer<EnginePackHold> m_hold;
        QString m_packName;
        Kind m_kind = Kind::run;
    };

    using RequestID = quint64;

    // The one hold of the application, created on first use on the GUI thread.
    static EnginePackHold& shared();

    explicit EnginePackHold(QObject* parent = nullptr);

    // A run of the pack's engine is about to start. None while a promotion of that pack
    // holds it or waits for it; `runsMayStart` follows once that is over.
    std::optional<Lease> tryBeginRun(const QString& packName);
    // Whether runs of the pack hold leases now.
    bool isRunning(const QString& packName) const;

    // Asks for the pack alone. `granted` is called with the lease at once when no run holds
    // the pack, else as soon as the last run lets go. The request can be withdrawn until then.
    RequestID requestPromotion(const QString& packName, std::function<void(Lease)> granted);
    void withdraw(RequestID request);

signals:
    // A promotion of the pack ended and nothing else waits for it: runs may start again.
    void runsMayStart(const QString& packName);

private:
    struct Request {
        RequestID id;
        std::function<void(Lease)> granted;
    };
    struct PackEntry {
        int runs = 0;
        bool promoting = false;
        QList<Request> waiting;
    };

    void release(const QString& packName, Lease::Kind kind);
    void grantNext(const QString& packName);

    QHash<QString, PackEntry> m_packs;
    RequestID m_nextRequest = 1;
};

} // namespace sculptory::engines
