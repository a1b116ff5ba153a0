#pragma once

#include "ui/editor/EditorWidgets.h"
#include "ui/editor/ReadyRules.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QShortcut;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace sculptory::app {
class AppModel;
}
namespace sculptory::storage {
struct ModelManifest;
}

namespace sculptory::ui::editor {

class PhotoCanvas;

// The editor's setup page: on the left the photo canvas with its floating toolbar, the crop
// row and the views card; on the right the photos and subject cards, the generate card, the
// Generate button and the line under it that tells what blocks or endangers the run.
//
// The page keeps only its own view state (crop, comparing, free memory); everything else is
// read from the generator view model and the application model and redrawn when they change.
// While it is on screen it answers Space (hold to compare with the original) and, while a
// cutout is being corrected, Escape; keys reach it only from its own window, never while a
// dialog is open, a text field is edited or a control that answers the key has the focus.
class ReadyView : public QWidget {
    Q_OBJECT

public:
    ReadyView(app::AppModel& model, QWidget* parent = nullptr);
    ~ReadyView() override;

    // The rules' inputs as the application stands now.
    ReadyRules::Inputs inputs() const;

    bool isCropping() const { return m_isCropping; }
    const QRectF& cropRect() const { return m_cropRect; }
    bool cropSquare() const { return m_cropSquare; }
    bool isComparing() const { return m_comparing; }
    int availableGB() const { return m_availableGB; }

    void beginCrop();
    void setCropRect(const QRectF& rect);
    void setCropSquare(bool square);
    void resetCrop();
    void cancelCrop();
    // Cuts the prepared image (or the photo) to the crop rectangle in whole pixels.
    void applyCrop();

    // The free-memory refresh (whole GB, fractions dropped); the generate card follows it.
    void refreshMemory();
    // What picking `engine` in the generate card does: it becomes the selected engine when
    // it is ready; a missing engine pack installs; an engine still to download, or whose
    // download failed, opens Settings › Engines and a licence that keeps it from this
    // territory Settings › Licences, the selection unchanged. Nothing is downloaded here.
    void chooseModel(const storage::ModelManifest& engine);

    GenerateButton* generateButton() const { return m_generate; }
    PhotoCanvas* canvas() const { return m_canvas; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRefresh();
    void refresh();
    void refreshCanvas();
    void rebuildToolbar();
    void rebuildBeneath();
    void rebuildActionColumn();
    void refreshGenerate();
    void runAutoCutoutIfPending();
    bool handleKey(QKeyEvent* event, bool press);
    bool photoScanSelected() const;
    bool tripoSGSelected() const;

    app::AppModel& m_model;
    // View state, reset each time the page is made.
    bool m_isCropping = false;
    QRectF m_cropRect = ReadyRules::initialCropRect();
    bool m_cropSquare = false;
    bool m_comparing = false;
    bool m_focusedByKeyboard = false; // how the focused widget got the keyboard
    int m_availableGB = 9999;
    bool m_refreshQueued = false;

    QWidget* m_canvasBox = nullptr;
    PhotoCanvas* m_canvas = nullptr;
    QPointer<QWidget> m_cutoutCanvas;
    QPointer<QWidget> m_cropEditor;
    std::function<void(const QImage& image, const QRectF& rect, bool square)> m_showCrop;
    std::function<void()> m_cardMemoryMeasured;
    QWidget* m_toolbar = nullptr;
    QWidget* m_bottomChip = nullptr;
    QWidget* m_beneath = nullptr;
    QVBoxLayout* m_beneathLayout = nullptr;
    QStackedWidget* m_right = nullptr;
    QVBoxLayout* m_cards = nullptr;
    QWidget* m_cardsHost = nullptr;
    GenerateButton* m_generate = nullptr;
    QShortcut* m_generateShortcut = nullptr;
    IconLabel* m_blocker = nullptr;
    IconLabel* m_advice = nullptr;
    IconLabel* m_pending = nullptr;
    QTimer* m_memoryTimer = nullptr;
    bool m_filterInstalled = false;
    std::optional<int> m_restoreViewMode; // the cutout's view while Space shows the original
};

} // namespace sculptory::ui::editor
