#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Claiming the answers of an onboarding questionnaire that ran on the service's web pages,
// with the token their callback link carried.
namespace fernway {

// One step's answer: one text, or a list (what the service stored as anything else reads as
// an empty list).
struct OnboardingAnswer {
    enum class Kind { single, multiple };
    Kind kind = Kind::multiple;
    QStringList values; // single: exactly one text

    std::optional<QString> first() const { return values.isEmpty() ? std::nullopt : std::optional<QString>(values.first()); }
    friend bool operator==(const OnboardingAnswer&, const OnboardingAnswer&) = default;
};

struct OnboardingResult {
    QMap<QString, OnboardingAnswer> answers; // by step identifier
    std::optional<QString> email;
    bool alreadyClaimed = false;

    QStringList values(const QString& step) const { return answers.value(step).values; }
    friend bool operator==(const OnboardingResult&, const OnboardingResult&) = default;
};

namespace Kinloop {
// Posts the claim and returns the answers; nothing on any failure (not configured, no
// connection, a refused token, an answer that cannot be read). Blocks its thread.
std::optional<OnboardingResult> claimOnboarding(const QString& claimToken, const std::optional<QString>& userId,
                                                const std::optional<QString>& anonymousId);
} // namespace Kinloop

} // namespace fernway
