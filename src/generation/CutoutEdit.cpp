#include "generation/CutoutEdit.h"

#include "core/ImageIOUtils.h"
#include "generation/PhotoIntake.h"

#include <QPainter>

namespace sculptory::generation {

namespace {

class BasicCutoutEdit final : public CutoutEdit {
public:
    explicit BasicCutoutEdit(SharedImage preview) : m_preview(std::move(preview)) {}

    ViewMode viewMode() const override { return m_mode; }
    void setViewMode(ViewMode mode) override { m_mode = mode; }
    SharedImage preview() const override { return m_preview; }

private:
    ViewMode m_mode = ViewMode::cutout;
    SharedImage m_preview;
};

} // namespace

std::shared_ptr<CutoutEdit> CutoutEdit::basic(const QImage& original, const QImage& cutout, const QImage* current)
{
    const QImage base = core::ImageIOUtils::downscale(original, PhotoIntake::kMaximumSide);
    const QImage& maskSource = current ? *current : cutout;
    if (base.isNull() || maskSource.isNull() || !maskSource.hasAlphaChannel())
        return nullptr;
    const QImage mask = maskSource.convertToFormat(QImage::Format_Alpha8)
                            .scaled(base.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage preview = base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&preview);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, mask);
    painter.end();
    return std::make_shared<BasicCutoutEdit>(makeSharedImage(std::move(preview)));
}

} // namespace sculptory::generation
