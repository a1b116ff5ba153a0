#pragma once

#include "FormRecords.h"

#include <QColor>
#include <QFrame>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

// The pieces every feedback form is built of. Texts the service supplies are shown as they
// are; the few fixed texts are translatable.
namespace fernway::forms {

// The made-up address shown in an e-mail field the service gave no placeholder for.
inline constexpr auto kSampleEmail = "you@example.com";

// A rounded, faintly tinted panel around one input.
QFrame* card(QWidget* content);

// The title in bold and, when not empty, the subtitle under it.
QWidget* header(const QString& title, const QString& subtitle);

// The message of a failed load with "Try again".
QWidget* errorState(const QString& message, std::function<void()> retry);

// The confirmation after a successful submission: a check mark badge, the title ("Thanks!"
// without one), the body and, when both are valid, a link to the follow-up page. Only https
// and http addresses are offered: the address comes from the service.
QWidget* successCard(const std::optional<FormSuccess>& success, const QColor& accent);

// An input under a label.
QWidget* labeledField(const QString& label, QWidget* content);

QLineEdit* emailField(const QString& text, const QString& placeholder, std::function<void(const QString&)> changed);
QPlainTextEdit* messageEditor(const QString& text, const QString& placeholder, std::function<void(const QString&)> changed);

// A custom field's label and its control: a switch for "boolean", a choice for "select"
// ("Choose…" standing for nothing), a line of text otherwise.
QWidget* customFieldRow(const CustomField& field, const QString& value, std::function<void(const QString&)> changed);

// Five stars; clicking the highest lit star clears the rating, any other sets it.
class StarRating : public QWidget {
    Q_OBJECT
public:
    StarRating(int rating, const QColor& accent, QWidget* parent = nullptr);
    int rating() const { return m_rating; }
    void setRating(int rating);
    // What clicking star `star` makes of `rating`.
    static int ratingAfterClick(int rating, int star) { return rating == star ? 0 : star; }

signals:
    void ratingChanged(int rating);

private:
    void refresh();

    int m_rating;
    QColor m_accent;
    QList<QToolButton*> m_stars;
};

// The accent-coloured send button (grey while the form may not be sent) with a busy label
// while a submission is in flight.
class SubmitButton : public QPushButton {
    Q_OBJECT
public:
    SubmitButton(const QString& label, const QColor& accent, QWidget* parent = nullptr);
    void refresh(bool canSubmit, bool submitting);

private:
    QString m_label;
    QColor m_accent;
};

// The submit-error line, the send button and the legal line, kept up to date from a store.
class SubmitArea : public QWidget {
    Q_OBJECT
public:
    SubmitArea(const QString& submitLabel, const std::optional<QString>& legal, const QColor& accent,
               std::function<void()> submit, QWidget* parent = nullptr);
    void refresh(bool canSubmit, bool submitting, const std::optional<QString>& submitError, const QString& blockedReason);
    SubmitButton* button() const { return m_button; }

private:
    QLabel* m_error;
    QLabel* m_blocked;
    SubmitButton* m_button;
};

} // namespace fernway::forms
