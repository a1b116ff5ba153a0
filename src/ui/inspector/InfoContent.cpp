/*
 * Builds a read-only summary of one generation job, with buttons that act on it. The facts are
 * worked out once, in the constructor, from the job and from whether its folder exists at that
 * moment; the card and the clipboard text both come from that one list. The widget keeps its own
 * job and services, which the button handlers use later. A folder that appears or vanishes
 * afterwards does not change the rows.
 */
#include "ui/inspector/InfoContent.h"

#include "app/system/FileReveal.h"
#include "ui/inspector/InspectorControls.h"
#include "ui/theme/ButtonPairLayout.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ThemedButton.h"
#include "ui/theme/ThemedLabels.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace sculptory::ui {

// Gets the engine's name and preset use from the job, has ModelStagePlan build the rows with the
// photo count found in the folder, and then removes what an absent folder makes unreliable.
ModelStagePlan::InfoRows InfoContent::rows(const core::GenerationJob& job, bool folderReachable)
{
    const ModelStagePlan::EngineFacts engine = ModelStagePlan::engineFacts(job);
    ModelStagePlan::InfoRows rows = ModelStagePlan::infoRows(job, engine.name, engine.usesPreset,
                                                             ModelStagePlan::photoCount(job.jobFolderPath));
    if (!folderReachable) {
        // Without the folder the extra views cannot be counted; "1 photo" would be a guess.
        std::erase_if(rows, [](const ModelStagePlan::InfoRow& row) { return row.key == QLatin1String("Made from"); });
    }
    return rows;
}

InfoContent::InfoContent(app::AppModel&, core::GenerationJob job, InspectorServices services,
                         std::function<void()> regenerate, bool allowsRegenerate, QWidget* parent)
    : QWidget(parent), m_job(std::move(job)), m_services(std::move(services))
{
    setObjectName(QStringLiteral("infoContent"));
    // A path that exists but is not a directory counts as unreachable too.
    const bool reachable = QFileInfo(m_job.jobFolderPath).isDir();
    m_rows = rows(m_job, reachable);
    // A job without the imported flag is treated as generated here.
    const bool imported = m_job.imported.value_or(false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* pane = new InspectorPane(this);
    outer->addWidget(pane);
    QVBoxLayout* content = pane->content();

    auto* header = new QVBoxLayout;
    header->setSpacing(2);
    QLabel* when = themedLabel(ModelStagePlan::createdText(m_job.createdAt, QLocale::system()), 12.5, ThemeColor::ink,
                               QFont::DemiBold);
    when->setObjectName(QStringLiteral("infoCreated"));
    header->addWidget(when);
    if (imported) {
        QLabel* note = themedLabel(QStringLiteral("This model wasn't generated here, so it has no Source or generation "
                                                  "settings. Look, Shape and Export work as usual."),
                                   10.5, ThemeColor::inkTertiary);
        note->setWordWrap(true);
        header->addWidget(note);
    }
    content->addLayout(header);

    auto* card = new InspectorCard;
    for (const ModelStagePlan::InfoRow& row : m_rows) {
        auto* line = new QHBoxLayout;
        line->addWidget(themedLabel(row.key, 11.5, ThemeColor::inkSecondary));
        line->addStretch(1);
        QLabel* value = themedLabel(row.value, 11.5, ThemeColor::ink);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setObjectName(QStringLiteral("infoValue"));
        line->addWidget(value);
        card->content()->addLayout(line);
    }
    content->addWidget(card);

    // For an imported job, or when the caller does not allow it, no button is made and
    // regenerateButton() returns null, so callers have to check.
    if (!imported && allowsRegenerate) {
        m_regenerate = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Generate Again\u2026"), 12);
        m_regenerate->setIcon(Icons::icon(QStringLiteral("arrow.clockwise"), ThemeColor::ink));
        m_regenerate->setToolTip(QStringLiteral("Back to Source with these settings loaded, so another seed or engine is one change"));
        m_regenerate->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The handler holds its own copy of the callback, since the constructor's parameter is
        // gone by the time of a click. An empty callback makes the click do nothing.
        connect(m_regenerate, &QPushButton::clicked, this, [regenerate] {
            if (regenerate)
                regenerate();
        });
        content->addWidget(m_regenerate);
    }

    auto* buttons = new ButtonPairLayout(8);
    m_copy = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Copy Settings"), 12);
    m_copy->setIcon(Icons::icon(QStringLiteral("doc.on.doc"), ThemeColor::ink));
    connect(m_copy, &QPushButton::clicked, this, [this] {
        // Uses the stored rows, so the copied text has the facts shown in the card, including the
        // left-out photo count when the folder was away.
        QApplication::clipboard()->setText(ModelStagePlan::settingsText(m_job.name, m_rows));
        // Nothing sets this back: the button keeps its "Copied" text and checkmark for the rest of
        // the widget's life, and further clicks copy again.
        m_copied = true;
        m_copy->setText(QStringLiteral("Copied"));
        m_copy->setIcon(Icons::icon(QStringLiteral("checkmark"), ThemeColor::ink));
    });
    m_reveal = new ThemedButton(ThemedButton::Kind::quiet, QStringLiteral("Show in Folder"), 12);
    m_reveal->setIcon(Icons::icon(QStringLiteral("folder"), ThemeColor::ink));
    // The folder is not checked again here; the path goes to the reveal service as the job has it,
    // so that service must be set before a click.
    connect(m_reveal, &QPushButton::clicked, this, [this] { m_services.reveal->reveal({m_job.jobFolderPath}); });
    buttons->addWidget(m_copy);
    buttons->addWidget(m_reveal);
    content->addLayout(buttons);

    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(4);
    QLabel* folderIcon = iconLabel(QStringLiteral("folder"), ThemeColor::inkTertiary, 12);
    folderRow->addWidget(folderIcon);
    // Only the last part of the path is shown: a job folder "/models/chair-1" reads "chair-1".
    QLabel* folder = themedLabel(QFileInfo(m_job.jobFolderPath).fileName(), 10, ThemeColor::inkTertiary);
    QFont mono = folder->font();
    mono.setFamily(QStringLiteral("monospace"));
    folder->setFont(mono);
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    folderRow->addWidget(folder, 1);
    content->addLayout(folderRow);
}

} // namespace sculptory::ui

#include "moc_InfoContent.cpp"
