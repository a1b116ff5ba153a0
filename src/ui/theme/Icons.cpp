/*
 * Turns the application's symbol names into ligatures of an icon font and draws them, either
 * straight onto a painter or through a QIcon. Both ways go through materialName, which looks the
 * name up in a fixed table and gives an empty string on a miss; that empty string travels on and
 * ends in nothing being drawn. A QIcon keeps the ligature and a theme colour and settles the
 * actual colour at each paint, while a direct paint uses the pen already set. The font's family is
 * worked out once per process and kept for later calls.
 */
#include "ui/theme/Icons.h"

#include "ui/theme/LigaturePainter.h"

#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QIconEngine>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPixmap>
#include <QSet>

namespace sculptory::ui::Icons {

namespace {

// Debian's fonts-material-design-icons-iconfont.
constexpr const char* kFontFile = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
constexpr const char* kFamily = "Material Icons";

// Names are matched whole and case-sensitively: `hare` and `hare.fill` need a row each, though
// both give `cruelty_free`. Several symbols may share a ligature (`cpu` and `memorychip` both give
// `memory`), so the table cannot be read backwards to a single symbol.
const QHash<QString, QString>& table()
{
    // Built on the first call and constant afterwards. C++ runs the initialiser once even when
    // threads race to it, so lookups from several threads need no lock.
    static const QHash<QString, QString> symbols{
        {QStringLiteral("plus"), QStringLiteral("add")},
        {QStringLiteral("doc"), QStringLiteral("description")},
        {QStringLiteral("doc.badge.arrow.up"), QStringLiteral("upload_file")},
        {QStringLiteral("cube"), QStringLiteral("view_in_ar")},
        {QStringLiteral("cube.transparent"), QStringLiteral("category")},
        {QStringLiteral("clock"), QStringLiteral("schedule")},
        {QStringLiteral("photo.badge.plus"), QStringLiteral("add_photo_alternate")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("ios_share")},
        {QStringLiteral("checkmark"), QStringLiteral("check")},
        {QStringLiteral("exclamationmark.circle.fill"), QStringLiteral("error")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("arrow_circle_down")},
        {QStringLiteral("terminal"), QStringLiteral("terminal")},
        {QStringLiteral("cpu"), QStringLiteral("memory")},
        {QStringLiteral("externaldrive"), QStringLiteral("storage")},
        {QStringLiteral("externaldrive.badge.questionmark"), QStringLiteral("help_outline")},
        {QStringLiteral("externaldrive.badge.xmark"), QStringLiteral("usb_off")},
        {QStringLiteral("externaldrive.badge.exclamationmark"), QStringLiteral("sd_card_alert")},
        {QStringLiteral("externaldrive.trianglebadge.exclamationmark"), QStringLiteral("warning")},
        {QStringLiteral("internaldrive"), QStringLiteral("computer")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
        {QStringLiteral("waveform.path.ecg"), QStringLiteral("monitor_heart")},
        {QStringLiteral("photo"), QStringLiteral("image")},
        {QStringLiteral("sparkles"), QStringLiteral("auto_awesome")},
        {QStringLiteral("xmark"), QStringLiteral("close")},
        // The editor's photo toolbar, views card and intake sheets.
        {QStringLiteral("square.stack"), QStringLiteral("filter_none")},
        {QStringLiteral("plus.square.on.square"), QStringLiteral("library_add")},
        {QStringLiteral("rotate.left"), QStringLiteral("rotate_left")},
        {QStringLiteral("rotate.right"), QStringLiteral("rotate_right")},
        {QStringLiteral("paintbrush.pointed"), QStringLiteral("brush")},
        {QStringLiteral("hand.point.up.left"), QStringLiteral("touch_app")},
        {QStringLiteral("scissors"), QStringLiteral("content_cut")},
        {QStringLiteral("eye"), QStringLiteral("visibility")},
        {QStringLiteral("eye.fill"), QStringLiteral("remove_red_eye")},
        {QStringLiteral("eraser"), QStringLiteral("auto_fix_normal")},
        {QStringLiteral("minus.magnifyingglass"), QStringLiteral("zoom_out")},
        {QStringLiteral("plus.magnifyingglass"), QStringLiteral("zoom_in")},
        {QStringLiteral("hand.draw"), QStringLiteral("pan_tool")},
        {QStringLiteral("hand.draw.fill"), QStringLiteral("pan_tool")},
        {QStringLiteral("rectangle.on.rectangle"), QStringLiteral("flip_to_front")},
        {QStringLiteral("circle.fill"), QStringLiteral("fiber_manual_record")},
        {QStringLiteral("checkmark.seal"), QStringLiteral("verified")},
        {QStringLiteral("square.3.layers.3d.down.right"), QStringLiteral("layers")},
        {QStringLiteral("rectangle.stack"), QStringLiteral("collections")},
        {QStringLiteral("arrow.uturn.forward"), QStringLiteral("redo")},
        {QStringLiteral("arrow.right"), QStringLiteral("arrow_forward")}, // the welcome showcase
        {QStringLiteral("arrow.left"), QStringLiteral("arrow_back")}, // the walkthrough's Back
        // The walkthrough's promises and drive picker, the video sheet's Export.
        {QStringLiteral("icloud.slash"), QStringLiteral("cloud_off")},
        {QStringLiteral("person.slash"), QStringLiteral("person_off")},
        {QStringLiteral("infinity"), QStringLiteral("all_inclusive")},
        {QStringLiteral("largecircle.fill.circle"), QStringLiteral("radio_button_checked")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("create_new_folder")},
        {QStringLiteral("film"), QStringLiteral("movie")},
        // The generate card, the engine picker and the run stages.
        {QStringLiteral("memorychip"), QStringLiteral("memory")},
        {QStringLiteral("pause.fill"), QStringLiteral("pause")},
        {QStringLiteral("play.fill"), QStringLiteral("play_arrow")},
        {QStringLiteral("circle"), QStringLiteral("radio_button_unchecked")},
        {QStringLiteral("stop.circle"), QStringLiteral("stop_circle")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("tune")},
        {QStringLiteral("printer"), QStringLiteral("print")},
        {QStringLiteral("gamecontroller"), QStringLiteral("sports_esports")},
        {QStringLiteral("globe"), QStringLiteral("public")},
        {QStringLiteral("arkit"), QStringLiteral("3d_rotation")},
        {QStringLiteral("pencil.and.outline"), QStringLiteral("edit")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("refresh")},
        {QStringLiteral("hare"), QStringLiteral("cruelty_free")},
        {QStringLiteral("hare.fill"), QStringLiteral("cruelty_free")},
        {QStringLiteral("arrow.triangle.branch"), QStringLiteral("alt_route")},
        {QStringLiteral("wand.and.stars"), QStringLiteral("auto_fix_high")},
        {QStringLiteral("chevron.down"), QStringLiteral("expand_more")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("content_copy")},
        {QStringLiteral("dice"), QStringLiteral("casino")},
        {QStringLiteral("cube.fill"), QStringLiteral("view_in_ar")},
        {QStringLiteral("camera.viewfinder"), QStringLiteral("center_focus_weak")},
        {QStringLiteral("bolt.fill"), QStringLiteral("bolt")},
        {QStringLiteral("diamond.fill"), QStringLiteral("diamond")},
        {QStringLiteral("square.dashed"), QStringLiteral("crop_free")},
        {QStringLiteral("point.3.connected.trianglepath.dotted"), QStringLiteral("scatter_plot")},
        {QStringLiteral("cube.transparent.fill"), QStringLiteral("category")},
        {QStringLiteral("square.stack.3d.up.fill"), QStringLiteral("layers")},
        {QStringLiteral("grid"), QStringLiteral("grid_on")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("cancel")},
        {QStringLiteral("gearshape"), QStringLiteral("settings")},
        {QStringLiteral("speedometer"), QStringLiteral("speed")},
        {QStringLiteral("keyboard"), QStringLiteral("keyboard")},
        {QStringLiteral("rosette"), QStringLiteral("verified")},
        {QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("code")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("more_horiz")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("warning")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("warning_amber")},
        {QStringLiteral("exclamationmark.shield"), QStringLiteral("gpp_maybe")},
        {QStringLiteral("lightbulb"), QStringLiteral("lightbulb")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("sync")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("check_circle")},
        {QStringLiteral("arrow.down.circle.fill"), QStringLiteral("download_for_offline")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron_right")},
        {QStringLiteral("info.circle"), QStringLiteral("info")},
        {QStringLiteral("hourglass"), QStringLiteral("hourglass_empty")},
        {QStringLiteral("testtube.2"), QStringLiteral("science")},
        {QStringLiteral("xmark.octagon"), QStringLiteral("block")},
        {QStringLiteral("nosign"), QStringLiteral("block")},
        {QStringLiteral("sun.max"), QStringLiteral("wb_sunny")},
        // The video sheet's lighting, rotation and spin segments.
        {QStringLiteral("sun.min"), QStringLiteral("brightness_low")},
        {QStringLiteral("sun.max.fill"), QStringLiteral("light_mode")},
        {QStringLiteral("tortoise.fill"), QStringLiteral("slow_motion_video")},
        {QStringLiteral("figure.walk"), QStringLiteral("directions_walk")},
        {QStringLiteral("crop"), QStringLiteral("crop")},
        {QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("compress")},
        {QStringLiteral("square.grid.3x3"), QStringLiteral("view_module")},
        {QStringLiteral("trash"), QStringLiteral("delete")},
        {QStringLiteral("bookmark"), QStringLiteral("bookmark_border")},
        {QStringLiteral("arrow.uturn.backward"), QStringLiteral("undo")},
        {QStringLiteral("arrow.counterclockwise"), QStringLiteral("replay")},
        {QStringLiteral("circle.lefthalf.filled"), QStringLiteral("contrast")},
        {QStringLiteral("rectangle.split.2x1"), QStringLiteral("vertical_split")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("history")},
        {QStringLiteral("chevron.up.chevron.down"), QStringLiteral("unfold_more")},
        {QStringLiteral("ellipsis"), QStringLiteral("more_horiz")},
        {QStringLiteral("arrow.left.and.right"), QStringLiteral("swap_horiz")},
        {QStringLiteral("arrow.up.arrow.down"), QStringLiteral("swap_vert")},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("error_outline")},
        {QStringLiteral("pause.circle"), QStringLiteral("pause_circle_outline")},
        {QStringLiteral("tray.full"), QStringLiteral("inbox")},
        {QStringLiteral("line.3.horizontal.decrease"), QStringLiteral("filter_list")},
        {QStringLiteral("line.3.horizontal.decrease.circle"), QStringLiteral("filter_list")},
        {QStringLiteral("line.3.horizontal.decrease.circle.fill"), QStringLiteral("filter_list")},
        {QStringLiteral("pause.circle.fill"), QStringLiteral("pause_circle")},
        {QStringLiteral("play.circle.fill"), QStringLiteral("play_circle")},
        {QStringLiteral("arrow.clockwise.circle.fill"), QStringLiteral("replay_circle_filled")},
        {QStringLiteral("slash.circle.fill"), QStringLiteral("remove_circle")},
        {QStringLiteral("circle.dotted"), QStringLiteral("pending")},
        {QStringLiteral("eyedropper"), QStringLiteral("colorize")},
        {QStringLiteral("tornado"), QStringLiteral("cyclone")},
        {QStringLiteral("arrow.trianglehead.2.clockwise.rotate.90"), QStringLiteral("360")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("open_in_full")},
        {QStringLiteral("square.stack.3d.up"), QStringLiteral("layers")},
        {QStringLiteral("square.stack.3d.up.slash"), QStringLiteral("layers_clear")},
        {QStringLiteral("macwindow.on.rectangle"), QStringLiteral("open_in_new")},
        // About, the in-app browser, the shortcut recorder and the model row.
        {QStringLiteral("safari"), QStringLiteral("explore")},
        {QStringLiteral("sparkle"), QStringLiteral("auto_awesome")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("help_outline")},
        {QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("forum")},
        {QStringLiteral("envelope"), QStringLiteral("mail_outline")},
        {QStringLiteral("lock"), QStringLiteral("lock")},
        {QStringLiteral("paintpalette.fill"), QStringLiteral("palette")},
        {QStringLiteral("delete.left"), QStringLiteral("backspace")},
        {QStringLiteral("xmark.octagon.fill"), QStringLiteral("report")},
    };
    return symbols;
}

// Draws one ligature on demand for the QIcon that owns it. It holds a theme colour's name rather
// than a QColor, so nothing in it goes stale when the appearance changes; a pixmap already handed
// out keeps its old colours. The pixmap calls end in paint(), so colour and size are chosen in one
// place.
class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QString ligature, ThemeColor color)
        : m_ligature(std::move(ligature))
        , m_color(color)
    {
    }

    // Disabled gives the tertiary ink, Selected white, Normal and Active the icon's own colour.
    // The on/off state is ignored, so the icon of a checkable button does not change by itself
    // when the button is toggled.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        if (m_ligature.isEmpty())
            return;
        // The painter belongs to the caller, who may be partway through other drawing: the hint
        // and pen set below must not leak into it.
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        QColor color = Theme::color(mode == QIcon::Disabled ? ThemeColor::inkTertiary : m_color);
        if (mode == QIcon::Selected)
            color = Qt::white;
        painter->setPen(color);
        // The shorter side sets the font size, so the icon keeps within a rectangle that is not
        // square: in 24 by 16 it is drawn at 16 pixels and centred. ligatureFont raises a size
        // below 1 to 1.
        paintLigature(*painter, rect, m_ligature, qMin(rect.width(), rect.height()));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // Treats `size` as logical pixels: 16 by 16 at scale 2 gives a pixmap of 32 by 32 pixels with
    // a device pixel ratio of 2, which still measures 16 by 16 to whoever draws it.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pixmap(size * scale);
        // Set before the painter is opened, which takes its coordinate system from the ratio: the
        // rectangle given to paint() can then be `size` itself, and the glyph is drawn at the
        // pixmap's full resolution rather than enlarged.
        pixmap.setDevicePixelRatio(scale);
        // A new QPixmap has undefined contents; without this they would show round the glyph.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // QIcon calls this when it must detach from a shared icon. The copy carries the ligature
    // already translated, so it neither consults the table nor warns again.
    QIconEngine* clone() const override { return new SymbolIconEngine(m_ligature, m_color); }
    QString key() const override { return QStringLiteral("sculptory-symbol"); }
    // Makes QIcon::isNull() true for an icon made from an unknown or empty symbol, so callers can
    // test for one that would draw nothing.
    bool isNull() override { return m_ligature.isEmpty(); }

private:
    QString m_ligature;
    ThemeColor m_color;
};

} // namespace

// An empty symbol counts as no icon wanted and gives an empty result without a warning. No row of
// the table holds an empty ligature, so for any other symbol an empty result means the name is
// missing. Known names return without touching the lock.
QString materialName(const QString& symbol)
{
    const QString name = table().value(symbol);
    if (name.isEmpty() && !symbol.isEmpty()) {
        // A view naming a symbol the table lacks draws nothing there: say so once per name.
        static QMutex mutex;
        static QSet<QString> reported;
        // Held across both the test and the insertion: otherwise two threads missing the same name
        // at once could each find it unreported and both warn.
        const QMutexLocker lock(&mutex);
        if (!reported.contains(symbol)) {
            reported.insert(symbol);
            qWarning("Icons: no icon for the symbol \"%s\"", qPrintable(symbol));
        }
    }
    return name;
}

// The keys come in the hash's own order, which is not that of the rows and may differ from one run
// to the next: sort them before showing or comparing them.
QStringList knownSymbols()
{
    return table().keys();
}

// An empty answer is kept like any other, so a font installed while the program runs goes
// unnoticed until the next start. There are three outcomes: the file registers and its own family
// name is returned; it does not, but the system lists kFamily, which is returned; or neither holds
// and the result is empty, on which paintLigature draws nothing.
QString fontFamily()
{
    static const QString family = [] {
        // fontconfig lists the font's WOFF2 copy beside the TrueType file, and Qt draws from the
        // WOFF2 one: FreeType then unpacks it in every thread that first draws an icon, a tenth
        // of the program's start. The TrueType file registered after the system fonts (asking
        // for the families loads those) is the one Qt draws from instead; its glyphs are the same.
        const bool installed = QFontDatabase::families().contains(QLatin1String(kFamily));
        // addApplicationFont also returns -1 when it cannot load a file, so a missing font file
        // and an unusable one take the same path below.
        const int id = QFile::exists(QString::fromLatin1(kFontFile))
            ? QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFile))
            : -1;
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList{};
        if (!families.isEmpty())
            return families.constFirst();
        return installed ? QString::fromLatin1(kFamily) : QString();
    }();
    return family;
}

// Translates the name at every call and leaves the colour to the caller: there is no icon mode
// here, and the pen must be set beforehand. `pixelSize` does not depend on `rect`; paintLigature
// clips to the rectangle when the line's box does not fit in it.
void paintSymbol(QPainter& painter, const QRectF& rect, const QString& symbol, int pixelSize)
{
    paintLigature(painter, rect, materialName(symbol), pixelSize);
}

// The name is translated here, once, so the warning about an unknown symbol comes when the icon is
// made, not when it is painted. QIcon takes ownership of the engine and deletes it with the last
// icon sharing it.
QIcon icon(const QString& symbol, ThemeColor color)
{
    return QIcon(new SymbolIconEngine(materialName(symbol), color));
}

} // namespace sculptory::ui::Icons
