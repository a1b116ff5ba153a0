// The welcome step: the showcase, what Sculptory does, three promises and the machine check.

#include "ui/onboarding/OnboardingSteps.h"
#include "ui/onboarding/StepHost.h"
#include "ui/onboarding/WelcomeShowcase.h"
#include "ui/theme/SmallViews.h"
#include "ui/theme/SymbolLabel.h"
#include "ui/theme/ThemedLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace sculptory::ui::onboarding {

// Builds the page once from the state it finds. Each widget is parented under `step`, so deleting
// the returned page frees them all, and no callback keeps `view`: the machine's facts are read
// here and not followed afterwards.
QWidget* makeWelcomeStep(StepHost& view, QWidget* parent)
{
    auto* step = new QWidget(parent);
    auto* column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);

    auto* card = new CardFrame(12, step);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(20, 20, 20, 20);
    auto* showcase = new WelcomeShowcase(card);
    showcase->setObjectName(QStringLiteral("showcase"));
    cardLayout->addWidget(showcase, 0, Qt::AlignCenter);
    column->addWidget(card, 0, Qt::AlignHCenter);

    auto* title = new ThemedLabel(QStringLiteral("Turn a photo into a 3D model"), pixelFont(27, QFont::Bold),
                                  ThemeColor::ink, step);
    title->setAlignment(Qt::AlignCenter);
    auto* sentence
        = new ThemedLabel(QStringLiteral("Everything runs on this computer. Your photos and models never leave it."),
                          pixelFont(13), ThemeColor::inkSecondary, step);
    sentence->setAlignment(Qt::AlignCenter);
    sentence->setWordWrap(true);
    // Fixed width and the height of its wrapped lines: the step's column is squeezed to fit
    // the window and would otherwise cut the second line.
    sentence->setFixedWidth(400);
    // Wrapping and the font have to be set before this line, because the height is worked out from
    // both; without wrapping it would be the height of a single line.
    sentence->setMinimumHeight(sentence->heightForWidth(400));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(8);
    titles->addWidget(title);
    titles->addWidget(sentence, 0, Qt::AlignHCenter);
    column->addLayout(titles);

    auto* chips = new QHBoxLayout;
    chips->setSpacing(18);
    chips->addStretch(1);
    // The pairs hold plain C strings read as Latin-1, so a symbol name or text with characters
    // beyond that set would come out garbled here. The stretches before and after the loop keep
    // the chips centred.
    for (const auto& [symbol, text] : {std::pair{"icloud.slash", "No uploads"}, std::pair{"person.slash", "No account"},
                                       std::pair{"infinity", "No credits"}}) {
        auto* chip = new SymbolLabel(QString::fromLatin1(symbol), QString::fromLatin1(text), ThemeColor::inkSecondary, 11.5, step);
        chip->setObjectName(QStringLiteral("featureChip"));
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);

    // Without a notice no label is made, so the column gets no empty row and no extra 22 pixels of
    // spacing.
    if (const std::optional<QString> notice = machineNotice(view.machine())) {
        auto* label = new ThemedLabel(*notice, pixelFont(12), ThemeColor::danger, step);
        label->setObjectName(QStringLiteral("machineNotice"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    // Takes up the spare height, so the content stays together at the top.
    column->addStretch(1);
    return step;
}

} // namespace sculptory::ui::onboarding
