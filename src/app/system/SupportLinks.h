#pragma once

#include <QString>
#include <QUrl>

namespace sculptory::core {
class UserDefaults;
}

// The maker's addresses. Their origins are deployment settings read from the user's
// defaults (so a build or a test can point them elsewhere); their paths are fixed and each
// ends in the product's slug.
namespace sculptory::app::SupportLinks {

// Keys and the addresses used when a key is absent.
inline const QString kFeedbackSiteKey = QStringLiteral("feedbackWebBaseURL");
inline const QString kWebsiteKey = QStringLiteral("productWebsiteURL");
inline const QString kFeedbackAPIKey = QStringLiteral("feedbackAPIBaseURL");
inline const QString kSupportEmailKey = QStringLiteral("supportEmailAddress");
inline const QString kDefaultFeedbackSite = QStringLiteral("https://feedback.sculptory.app");
inline const QString kDefaultWebsite = QStringLiteral("https://sculptory.app");
inline const QString kDefaultFeedbackAPI = QStringLiteral("https://feedback.sculptory.app/");
inline const QString kDefaultSupportEmail = QStringLiteral("support@sculptory.app");

QUrl help(const core::UserDefaults& defaults);     // <feedback site>/p/sculptory
QUrl contact(const core::UserDefaults& defaults);  // <feedback site>/contact/sculptory
QUrl feedback(const core::UserDefaults& defaults); // <feedback site>/feedback/sculptory
QUrl wishlist(const core::UserDefaults& defaults); // <feedback site>/wishlist/sculptory
QUrl crashPage(const core::UserDefaults& defaults); // <feedback site>/crash/sculptory
QUrl reportBug(const core::UserDefaults& defaults); // <feedback site>/report/sculptory
QUrl website(const core::UserDefaults& defaults);  // the product's own site, its root page
QUrl feedbackAPI(const core::UserDefaults& defaults);
QString supportEmail(const core::UserDefaults& defaults);

} // namespace sculptory::app::SupportLinks
