/*
 * Lays out the shared top of a step page, a title over a wrapping lead sentence, and hands back
 * the column for the step to fill.
 */
#include "ui/onboarding/OnboardingSteps.h"

#include "ui/theme/ThemedLabel.h"

#include <QVBoxLayout>

namespace sculptory::ui::onboarding {

QVBoxLayout* stepColumn(QWidget* step, const QString& title, const QString& lead)
{
    auto* column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // A nested layout keeps title and lead 6 apart inside the column's wider spacing.
    auto* heading = new QVBoxLayout;
    heading->setSpacing(6);
    heading->addWidget(new ThemedLabel(title, pixelFont(24, QFont::Bold), ThemeColor::ink, step));
    auto* leadLabel = new ThemedLabel(lead, pixelFont(12.5), ThemeColor::inkSecondary, step);
    leadLabel->setWordWrap(true);
    heading->addWidget(leadLabel);
    column->addLayout(heading);
    return column;
}

} // namespace sculptory::ui::onboarding
