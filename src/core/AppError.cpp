/*
 * Holds the texts of one user-facing error and composes two more from them: message() for the
 * alert, and the title with the explanation for what().
 */
#include "core/AppError.h"

namespace sculptory::core {

// m_what is built from the members because the parameters have been moved from by then. This
// relies on m_what being declared after m_title and m_explanation.
AppError::AppError(QString title, QString explanation, QString suggestedFix, QList<FollowUp> followUps)
    : m_id(QUuid::createUuid()),
      m_title(std::move(title)),
      m_explanation(std::move(explanation)),
      m_suggestedFix(std::move(suggestedFix)),
      m_followUps(std::move(followUps)),
      m_what((m_title + QStringLiteral(": ") + m_explanation).toStdString())
{
}

QString AppError::message() const
{
    if (m_suggestedFix.isEmpty())
        return m_explanation;
    return m_explanation + QStringLiteral("\n\n") + m_suggestedFix;
}

QString label(AppError::FollowUp followUp)
{
    switch (followUp) {
    case AppError::FollowUp::openLogs: return QStringLiteral("Open Logs");
    case AppError::FollowUp::revealWorkspace: return QStringLiteral("Reveal Workspace");
    case AppError::FollowUp::revealOutputs: return QStringLiteral("Reveal Outputs");
    case AppError::FollowUp::openSettings: return QStringLiteral("Open Settings");
    }
    // Each enumerator returns above, so this serves a value outside the enum.
    return {};
}

} // namespace sculptory::core
