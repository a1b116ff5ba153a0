#pragma once

#include "storage/ModelManifest.h"

#include <QAbstractButton>
#include <QDialog>
#include <QImage>

#include <functional>

class QPushButton;

// The editor's small sheets: the chooser for several dropped images, the agreement to a
// model's own licence, and the subject preview before a run. Each is a window-modal dialog
// holding no state of its own; the editor passes the actions in and closes the sheet by
// clearing what presents it. Escape is the cancelling action in every one of them.
namespace sculptory::ui::editor {

// A window-modal sheet whose buttons run one action each and close it. Escape, the window's
// close button and every other way of dismissing it run the cancel action once; the editor
// closes a sheet whose state went away elsewhere with `closeQuietly`, which runs nothing.
class EditorSheet : public QDialog {
    Q_OBJECT

public:
    EditorSheet(std::function<void()> onCancel, QWidget* parent);
    // Runs `action` and closes the sheet; later dismissals run nothing.
    void finishWith(const std::function<void()>& action);
    void closeQuietly();
    void reject() override;

protected:
    // Makes the sheet as tall as its content at its fixed width.
    void fitHeight();

private:
    std::function<void()> m_onCancel;
    bool m_done = false;
};

// A large clickable card with a symbol, a title and a subtitle; brightens and grows a little
// while the pointer is over it.
class OptionCard : public QAbstractButton {
    Q_OBJECT

public:
    OptionCard(const QString& symbol, const QString& title, const QString& subtitle, bool prominent,
               QWidget* parent = nullptr);
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    bool isHovering() const { return m_hovering; }
    QSize sizeHint() const override { return {200, 150}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_symbol;
    QString m_title;
    QString m_subtitle;
    bool m_prominent;
    bool m_hovering = false;
};

// "N images dropped": combine them as views of one object, or queue one generation each.
class MultiDropChooserSheet : public EditorSheet {
    Q_OBJECT

public:
    MultiDropChooserSheet(int count, std::function<void()> onCombine, std::function<void()> onQueue,
                          std::function<void()> onCancel, QWidget* parent);

protected:
    // Return chooses nothing here.
    void keyPressEvent(QKeyEvent* event) override;
};

// "Agree to <model>'s license": the licence's name, its note, a link to its full text and
// Cancel / I agree.
class LicenseAgreementSheet : public EditorSheet {
    Q_OBJECT

public:
    LicenseAgreementSheet(const storage::ModelManifest& manifest, std::function<void()> onAgree,
                          std::function<void()> onCancel, QWidget* parent);

    // Only web addresses open; anything else (files, other schemes) is ignored.
    static bool openLicenseLink(const QUrl& url);
};

// "This is what will be reconstructed": the cut-out subject on a checkerboard with Cancel,
// Adjust cutout and Generate.
class SubjectPreviewSheet : public EditorSheet {
    Q_OBJECT

public:
    SubjectPreviewSheet(const QImage& subject, std::function<void()> onGenerate, std::function<void()> onAdjust,
                        std::function<void()> onCancel, QWidget* parent);
};

} // namespace sculptory::ui::editor
