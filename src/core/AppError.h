#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <exception>
#include <string>

namespace sculptory::core {

// The one user-facing error: a headline, what happened, what the user can do, and the
// follow-up actions the alert offers. Every value gets a new id, so two errors with the same
// texts are still two errors. It may be thrown.
class AppError : public std::exception {
public:
    enum class FollowUp { openLogs, revealWorkspace, revealOutputs, openSettings };

    AppError(QString title, QString explanation, QString suggestedFix, QList<FollowUp> followUps = {});

    const QUuid& id() const { return m_id; }
    const QString& title() const { return m_title; }
    const QString& explanation() const { return m_explanation; }
    const QString& suggestedFix() const { return m_suggestedFix; }
    const QList<FollowUp>& followUps() const { return m_followUps; }

    // The alert's text: the explanation and the suggested fix, separated by an empty line.
    QString message() const;

    const char* what() const noexcept override { return m_what.c_str(); }

    // Errors are identified by id, not by their texts.
    friend bool operator==(const AppError& a, const AppError& b) { return a.m_id == b.m_id; }

private:
    QUuid m_id;
    QString m_title;
    QString m_explanation;
    QString m_suggestedFix;
    QList<FollowUp> m_followUps;
    std::string m_what;
};

// The button label of a follow-up action, e.g. "Open Logs".
QString label(AppError::FollowUp followUp);

} // namespace sculptory::core
