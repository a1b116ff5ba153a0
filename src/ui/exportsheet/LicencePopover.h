#pragma once

#include <QFrame>
#include <QPointer>

class QLabel;
class QToolButton;

namespace sculptory::ui {

// The engine-licence reminder under the export options: the sentence naming the engine,
// "Read the terms" (the terms in a popover) and, when the catalogue has one, a link to the
// full licence opened in the browser (http and https only).
class LicenceReminder : public QFrame {
    Q_OBJECT

public:
    LicenceReminder(const QString& sentence, const QString& terms, const QString& licenceUrl, QWidget* parent = nullptr);

    QToolButton* termsButton() const { return m_terms; }
    QToolButton* licenceLink() const { return m_link; }
    // The open terms popover, if any.
    QWidget* popover() const { return m_popover; }
    void showTerms();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_termsText;
    QToolButton* m_terms = nullptr;
    QToolButton* m_link = nullptr;
    QPointer<QWidget> m_popover;
};

} // namespace sculptory::ui
