#pragma once

#include "FormRecords.h"
#include "forms/FormStore.h"

#include <QColor>
#include <QPointer>
#include <QScrollArea>

#include <functional>

namespace fernway::forms {

class SubmitArea;

// One form's screen: a scrolling page showing, in this order of precedence, the success card
// once sent, the form once loaded, the load error with "Try again", or a spinner. It loads
// when first shown, and calls `onSubmitted` once when the form has been sent. Each form
// subclass builds its form body from its loaded configuration.
class FormScreen : public QScrollArea {
    Q_OBJECT
public:
    FormScreen(FormStore* store, std::function<void()> onSubmitted, QWidget* parent = nullptr);

    FormStore* store() const { return m_store; }
    // The form's accent: the published colour when it reads as one, else the desktop's.
    QColor accent() const;

protected:
    virtual QWidget* formBody() = 0;
    virtual std::optional<FormSuccess> success() const = 0;

    // The submit area for the form body, kept up to date from the store.
    SubmitArea* submitArea(const QString& submitLabel, const std::optional<QString>& legal);
    // Builds the screen anew for the store's current state (call once the subclass is made).
    void rebuild();

    void showEvent(QShowEvent* event) override;

private:
    void refreshSubmitArea();

    FormStore* m_store;
    std::function<void()> m_onSubmitted;
    QPointer<SubmitArea> m_submitArea;
    bool m_reportedSubmitted = false;
};

} // namespace fernway::forms
