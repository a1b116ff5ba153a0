// The release notes built into the program, newest first: one row for every version of
// Sculptory there has been. A new version adds its row at the top (a test holds the top row
// to the version the build says it is).

#include "ui/utility/windows/ReleaseNotes.h"

namespace sculptory::ui::windows {

using namespace Qt::StringLiterals;

const QList<ReleaseNote>& ReleaseNotes::all()
{
    static const QList<ReleaseNote> table = {
        {u"0.1.0"_s, {
            u"The first release of Sculptory for Linux: turn a photo, several views of one object or the frames of a video into a textured 3D model, with engines that run on this computer."_s,
            u"Photo Scan rebuilds an object from a set of overlapping photos with COLMAP, installed on this computer; no download needed."_s,
            u"Look at every model under different looks, crop, simplify and retopologise it, and keep each change as a version."_s,
            u"Export for 3D printing (STL and 3MF, made watertight), the web and game engines (GLB), AR viewers (USDZ) and editing (OBJ, PLY), or as stills, turntable videos and GIFs."_s,
            u"Every project lives in a library in your workspace folder, on this computer or an external drive."_s,
            u"The file manager shows thumbnails of 3D models and opens them in Sculptory Preview."_s,
        }},
    };
    return table;
}

} // namespace sculptory::ui::windows
