/*
 * Trades a claim token for the answers it stands for. claimOnboarding builds the request body from
 * the current configuration, posts it through a SessionClient and gives a parsed answer to
 * resultFrom. That checks the kinds of the known keys before it reads them, and passes each step's
 * value to answerFrom. Each failure on the way ends as nullopt, without its cause.
 */
#include "OnboardingClaim.h"

#include "SessionClient.h"

namespace fernway {

namespace {

OnboardingAnswer answerFrom(const nlohmann::json& value)
{
    if (value.is_string())
        return {OnboardingAnswer::Kind::single, {QString::fromStdString(value.get<std::string>())}};
    OnboardingAnswer answer{OnboardingAnswer::Kind::multiple, {}};
    if (value.is_array()) {
        for (const auto& item : value) {
            // One item that is not text empties the whole list: ["a", 3] gives no values, not
            // ["a"].
            if (!item.is_string())
                return {OnboardingAnswer::Kind::multiple, {}};
            answer.values << QString::fromStdString(item.get<std::string>());
        }
    }
    return answer;
}

// Every key is optional; a present key of another kind fails the whole answer.
std::optional<OnboardingResult> resultFrom(const nlohmann::json& json)
{
    if (!json.is_object())
        return std::nullopt;
    // Absent and null pass as well, so the reads below must test the kind again before they take a
    // value.
    const auto kindOk = [&](const char* key, nlohmann::json::value_t kind) {
        const auto it = json.find(key);
        return it == json.end() || it->is_null() || it->type() == kind;
    };
    // The two times are checked but not stored in the result; a number in either still fails the
    // answer.
    if (!kindOk("answers", nlohmann::json::value_t::object) || !kindOk("email", nlohmann::json::value_t::string)
        || !kindOk("completedAt", nlohmann::json::value_t::string) || !kindOk("claimedAt", nlohmann::json::value_t::string)
        || !kindOk("alreadyClaimed", nlohmann::json::value_t::boolean))
        return std::nullopt;
    OnboardingResult result;
    if (const auto it = json.find("answers"); it != json.end() && it->is_object()) {
        for (const auto& [step, value] : it->items())
            result.answers.insert(QString::fromStdString(step), answerFrom(value));
    }
    if (const auto it = json.find("email"); it != json.end() && it->is_string())
        result.email = QString::fromStdString(it->get<std::string>());
    if (const auto it = json.find("alreadyClaimed"); it != json.end() && it->is_boolean())
        result.alreadyClaimed = it->get<bool>();
    return result;
}

} // namespace

std::optional<OnboardingResult> Kinloop::claimOnboarding(const QString& claimToken, const std::optional<QString>& userId,
                                                         const std::optional<QString>& anonymousId)
{
    const std::optional<KinloopConfig> config = Kinloop::config();
    if (!config)
        return std::nullopt;
    nlohmann::json body = {{"appSlug", config->appSlug.toStdString()}, {"claimToken", claimToken.toStdString()}};
    // An absent id leaves its key out, while a present but empty one is sent as an empty string.
    if (userId)
        body["userId"] = userId->toStdString();
    if (anonymousId)
        body["anonymousId"] = anonymousId->toStdString();
    const auto answer = SessionClient(*config).postJSON(QStringLiteral("api/public/onboarding/claim"), body);
    if (const auto* json = std::get_if<nlohmann::json>(&answer))
        return resultFrom(*json);
    return std::nullopt;
}

} // namespace fernway
