/*
 * Turns slider steps and typed percents into trims of the crop box held by the shared result
 * state, and shows that box in the same rows. An edit goes through CropTrim into the state, and
 * refresh then reads the box back, so a slider shows the trim that was stored rather than the one
 * asked for. The crop session decides which sides get a row and supplies the outcome lines. The
 * widget puts a full box into the state when built and takes it out when destroyed.
 */
#include "ui/inspector/EditContent.h"

#include "core/UserDefaults.h"
#include "ui/inspector/CropTrim.h"
#include "ui/inspector/ResultState.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeColorLabel.h"
#include "ui/theme/ThemedLabels.h"
#include "viewer/CropSession.h"
#include "viewer/CropSides.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QShowEvent>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace sculptory::ui {

namespace {

constexpr int kSliderSteps = 900; // 0 to 0.9 in thousandths

// A key cap: the key's text on an inset rounded rectangle, 34 points wide.
class KeyCap : public QLabel {
public:
    explicit KeyCap(const QString& key) : QLabel(key)
    {
        QFont font = this->font();
        setTextSize(font, 10.5);
        font.setWeight(QFont::DemiBold);
        font.setFamily(QStringLiteral("monospace"));
        setFont(font);
        setAlignment(Qt::AlignCenter);
        setFixedWidth(34);
        setContentsMargins(0, 2, 0, 2);
        setThemeColor(this, ThemeColor::ink);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::color(ThemeColor::hairlineStrong), 1));
        painter.setBrush(Theme::color(ThemeColor::inset));
        // The half-point inset keeps the one-point outline inside the widget; a line centred on
        // the edge would lose its outer half.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
        // The painter has to end first, because QLabel opens its own on this widget and only one
        // may be active at a time. Drawing the cap before the label leaves the text on top.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

EditContent::EditContent(InspectorContext context, QWidget* parent) : QWidget(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("editContent"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    m_explanation = themedLabel({}, 11.5, ThemeColor::inkSecondary);
    m_explanation->setWordWrap(true);
    layout->addWidget(m_explanation);

    auto* legend = new QVBoxLayout;
    legend->setSpacing(7);
    for (const auto& [key, text] : {std::pair{QStringLiteral("Alt"), QStringLiteral("Drag to resize from the centre")},
                                    {QStringLiteral("\u21a9"), QStringLiteral("Crop as a new version")},
                                    {QStringLiteral("esc"), QStringLiteral("Cancel")}}) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new KeyCap(key));
        row->addWidget(themedLabel(text, 11.5, ThemeColor::inkSecondary), 1);
        legend->addLayout(row);
    }
    layout->addLayout(legend);

    auto* toggle = new QToolButton(this);
    toggle->setText(QStringLiteral("Exact values"));
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QFont toggleFont = toggle->font();
    setTextSize(toggleFont, 11.5);
    toggleFont.setWeight(QFont::Medium);
    toggle->setFont(toggleFont);
    m_exactToggle = toggle;
    layout->addWidget(toggle);
    m_rowsBox = new QWidget(this);
    auto* rowsLayout = new QVBoxLayout(m_rowsBox);
    rowsLayout->setContentsMargins(0, 8, 0, 0);
    rowsLayout->setSpacing(7);
    layout->addWidget(m_rowsBox);
    // The services must already be resolved here, since the defaults pointer is used directly. A
    // key with no stored value reads as closed.
    const bool open = m_context.services.defaults->boolValue(QString::fromLatin1(kExactOpenKey)).value_or(false);
    toggle->setChecked(open);
    const auto showOpen = [this, toggle](bool isOpen) {
        toggle->setIcon(Icons::icon(isOpen ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                    ThemeColor::inkSecondary));
        m_rowsBox->setVisible(isOpen);
    };
    // Called by hand because the toggled connection is made afterwards; the opening state thus
    // sets the arrow and the visibility without being written back to the defaults.
    showOpen(open);
    connect(toggle, &QToolButton::toggled, this, [this, showOpen](bool isOpen) {
        showOpen(isOpen);
        m_context.services.defaults->setValue(QString::fromLatin1(kExactOpenKey), isOpen);
    });

    m_status = themedLabel({}, 11, ThemeColor::success);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    m_failure = themedLabel({}, 10.5, ThemeColor::warning);
    m_failure->setWordWrap(true);
    layout->addWidget(m_failure);

    // Connected only after both outcome labels exist, because refresh writes to them. A change of
    // cut mode or flat side alters which rows are needed, so those two rebuild; the others only
    // change what the rows and lines show.
    viewer::CropSession& session = m_context.crop;
    connect(&session, &viewer::CropSession::flatCutChanged, this, [this] { rebuildRows(); });
    connect(&session, &viewer::CropSession::flatSideChanged, this, [this] { rebuildRows(); });
    connect(&session, &viewer::CropSession::lastKeptChanged, this, &EditContent::refresh);
    connect(&session, &viewer::CropSession::errorChanged, this, &EditContent::refresh);
    connect(&m_context.state, &ResultState::cropBoxChanged, this, &EditContent::refresh);
    // Every appearance starts from an uncut box, without a result or error line.
    m_shown = true;
    // This can already reach refresh through the connection above; m_rows is still empty then, so
    // only the texts are set.
    m_context.state.setCropBox(mesh::CropBox::full());
    m_context.crop.clearLastKept();
    m_context.crop.clearError();
    rebuildRows();
}

// Takes the box out of the state so that it does not outlast the editor. The change signal can
// still reach refresh at this point, which works because the rows and labels are children that the
// QWidget base deletes after this body has run.
EditContent::~EditContent()
{
    if (m_shown)
        m_context.state.setCropBox(std::nullopt);
}

void EditContent::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored, and must not reset a box that is being edited.
    if (m_shown || event->spontaneous())
        return;
    m_shown = true;
    m_context.state.setCropBox(mesh::CropBox::full());
    m_context.crop.clearLastKept();
    m_context.crop.clearError();
    refresh();
}

void EditContent::hideEvent(QHideEvent* event)
{
    // The editor goes away with crop mode, the tab or the column, all of which delete it;
    // the box is removed then. A hide alone (a restyle, a minimised window) keeps it.
    QWidget::hideEvent(event);
}

// Replaces the rows with a single one for the flat side during a flat cut, or with six otherwise,
// and lets refresh fill in their values.
void EditContent::rebuildRows()
{
    // The slider's parent is the line widget, so deleting that takes the label, slider and field
    // along. Deletion waits for the event loop, while m_rows is cleared at once so that refresh no
    // longer writes to the old rows.
    for (const TrimRow& row : m_rows)
        row.slider->parentWidget()->deleteLater();
    m_rows.clear();
    std::vector<int> sides;
    if (m_context.crop.flatCut())
        sides.push_back(m_context.crop.flatSide());
    else
        sides = {0, 1, 2, 3, 4, 5};
    for (const int side : sides) {
        // A side outside the table gets no row. The handlers and refresh index kCropSides with a
        // row's side and rely on this check.
        if (side < 0 || side >= int(viewer::kCropSides.size()))
            continue;
        auto* line = new QWidget(m_rowsBox);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        QLabel* label = themedLabel(QString::fromLatin1(viewer::kCropSides[std::size_t(side)].name), 10.5,
                                    ThemeColor::inkSecondary, QFont::Normal, line);
        label->setFixedWidth(46);
        row->addWidget(label);
        auto* slider = new QSlider(Qt::Horizontal, line);
        slider->setRange(0, kSliderSteps);
        slider->setAccessibleName(label->text());
        row->addWidget(slider, 1);
        auto* field = new QLineEdit(line);
        // The validator admits more than the 0 to 90 percent a trim can have, so an entry of 95
        // still finishes editing and withPercent brings it down to 90.
        field->setValidator(new QIntValidator(-1000, 1000, field));
        field->setAlignment(Qt::AlignRight);
        field->setFixedWidth(30);
        QFont mono = field->font();
        setTextSize(mono, 10.5);
        mono.setFamily(QStringLiteral("monospace"));
        field->setFont(mono);
        row->addWidget(field);
        row->setSpacing(1);
        row->addWidget(themedLabel(QStringLiteral("%"), 10, ThemeColor::inkTertiary, QFont::Normal, line));
        static_cast<QVBoxLayout*>(m_rowsBox->layout())->addWidget(line);
        connect(slider, &QSlider::valueChanged, this, [this, side](int step) {
            writeFraction(side, double(step) / 1000.0);
        });
        connect(field, &QLineEdit::editingFinished, this, [this, side, field] {
            bool ok = false;
            // The system locale is tried first because refresh writes the number that way; the
            // plain conversion is the second attempt. If both fail, the box stays as it is.
            const int percent = QLocale::system().toInt(field->text(), &ok);
            const int plain = ok ? percent : field->text().toInt(&ok);
            if (!ok) {
                refresh();
                return;
            }
            const viewer::CropSide& face = viewer::kCropSides[std::size_t(side)];
            m_context.state.setCropBox(CropTrim::withPercent(m_context.state.cropBox(), face.axis, face.low, plain));
            refresh();
        });
        m_rows.push_back({side, slider, field});
    }
    refresh();
}

// The stored trim can be smaller than the one asked for: with the opposite face trimmed by 0.9,
// asking for 0.5 leaves 0.05, and refresh moves the slider back to step 50.
void EditContent::writeFraction(int side, double value)
{
    const viewer::CropSide& face = viewer::kCropSides[std::size_t(side)];
    m_context.state.setCropBox(CropTrim::withFraction(m_context.state.cropBox(), face.axis, face.low, value));
    refresh();
}

void EditContent::refresh()
{
    m_explanation->setText(m_context.crop.flatCut()
                               ? QStringLiteral("Slice one side off in a single cut, like a base or a floor. Drag the "
                                                "handle; the hatched part is removed.")
                               : QStringLiteral("Everything outside the box is removed. Drag the handles on its faces; "
                                                "the hatched part goes. Use Flat cut to slice off a base in one line."));
    const std::optional<mesh::CropBox>& box = m_context.state.cropBox();
    for (const TrimRow& row : m_rows) {
        const viewer::CropSide& face = viewer::kCropSides[std::size_t(row.side)];
        // Without the blocker, setValue would come back through writeFraction and overwrite the
        // box with a trim rounded to thousandths.
        const QSignalBlocker block(row.slider);
        // Slider and field show the same trim at different precision: 0.1234 gives step 123 and 12
        // percent.
        row.slider->setValue(int(std::lround(CropTrim::fraction(box, face.axis, face.low) * 1000.0)));
        // Text being typed into the focused field is kept through this refresh. Clearing the
        // modified flag afterwards lets the next refresh replace it unless more has been typed.
        if (!row.field->hasFocus() || !row.field->isModified())
            row.field->setText(QLocale::system().toString(CropTrim::percent(box, face.axis, face.low)));
        row.field->setModified(false);
    }
    // A kept crop takes precedence if an error is set as well, and with neither both lines are
    // hidden, so at most one of them shows.
    if (const std::optional<qint64>& kept = m_context.crop.lastKept()) {
        m_status->setText(QStringLiteral("Cropped, saved as a version (") + QLocale::system().toString(*kept)
                          + QStringLiteral(" triangles)"));
        m_status->show();
        m_failure->hide();
    } else if (const std::optional<QString>& error = m_context.crop.error()) {
        m_failure->setText(*error);
        m_failure->show();
        m_status->hide();
    } else {
        m_status->hide();
        m_failure->hide();
    }
}

} // namespace sculptory::ui

#include "moc_EditContent.cpp"
