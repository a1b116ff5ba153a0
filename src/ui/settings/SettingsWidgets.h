#pragma once

// The settings window's own small widgets: the inset search field, texts that mark the settings
// search's matches, rows that tint when they match, pills, an outlined frame and the fixed-size
// detail sheet. The labels, buttons, rules and panels they stand beside are the kit's.

#include "ui/theme/Theme.h"
#include "ui/theme/ThemedLabel.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QStringList>
#include <QWidget>

class QLayout;
class QVBoxLayout;

namespace sculptory::ui::settings {

// A search text shared with the views that read it (the settings search reaching the panes,
// the Shortcuts filter). Setting an equal text changes nothing.
class SearchQuery : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const QString& text() const { return m_text; }
    void setText(const QString& text);
signals:
    void changed(const QString& text);

private:
    QString m_text;
};

// A text whose occurrences of the settings search are marked behind the characters.
class SearchText : public ThemedLabel {
    Q_OBJECT
public:
    SearchText(const QString& text, SearchQuery* query, ThemeColor color, qreal size,
               QFont::Weight weight = QFont::Normal, QWidget* parent = nullptr);
    void setPlainText(const QString& text);
    const QString& plainText() const { return m_plain; }
    // The (start, length) stretches marked now.
    QList<std::pair<qsizetype, qsizetype>> markedRanges() const;

protected:
    void appearanceChanged() override;

private:
    void render();
    QString m_plain;
    SearchQuery* m_query;
};

// A title line with an optional smaller detail line beneath it, both marked.
class SearchLabel : public QWidget {
    Q_OBJECT
public:
    SearchLabel(const QString& title, const QString& detail, SearchQuery* query, QWidget* parent = nullptr);
};

// A row that is tinted while the settings search occurs in any of its texts (shown or not).
class SearchableRow : public QWidget {
    Q_OBJECT
public:
    SearchableRow(QStringList texts, SearchQuery* query, QWidget* parent = nullptr);
    void setTexts(QStringList texts);
    bool isTinted() const;
    // Paints a plain background instead while the row is not tinted (none when invalid).
    void setBaseColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList m_texts;
    SearchQuery* m_query;
    QColor m_base;
};

// The inset search field: a magnifier, the text, and a clear button while there is text.
// Escape while editing empties it and gives up the keyboard focus.
class InsetSearchField : public QWidget {
    Q_OBJECT
public:
    InsetSearchField(const QString& prompt, QWidget* parent = nullptr);
    QLineEdit* lineEdit() const { return m_edit; }
    QString text() const;
    void setText(const QString& text);
signals:
    void textChanged(const QString& text);
    void submitted();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_edit;
    QAbstractButton* m_clear;
};

// A small coloured capsule of text that never wraps.
class DetailPill : public QWidget {
    Q_OBJECT
public:
    DetailPill(const QString& text, ThemeColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    ThemeColor m_color;
};

// Empties a layout: its widgets go (later, so a slot of theirs may still be running), nested
// layouts are emptied too.
void clearLayout(QLayout* layout);

// Shows the widgets a rebuild just put into `layout` (nested layouts too): widgets added to a
// parent that is already on screen stay hidden until shown.
void showAll(QLayout* layout);

// A frame outlined in the strong hairline, without a fill.
class OutlineFrame : public QWidget {
    Q_OBJECT
public:
    explicit OutlineFrame(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A window-modal sheet of a fixed size with a header (title, close button), a divider and
// `content` below.
class SettingsDetailSheet : public QDialog {
    Q_OBJECT
public:
    SettingsDetailSheet(const QString& title, QWidget* content, QWidget* parent, QSize size = {540, 460});
};

} // namespace sculptory::ui::settings
