// The release notes built into the program, newest first. Rows other than the most recent
// and the earliest ones carry short summaries; the table is data only.

#include "ui/utility/windows/ReleaseNotes.h"

namespace sculptory::ui::windows {

using namespace Qt::StringLiterals;

const QList<ReleaseNote>& ReleaseNotes::all()
{
    static const QList<ReleaseNote> table = {
        {u"0.9.326"_s, {
            u"Fixed holes in TRELLIS.2 models. A cleanup step before texturing was deleting real parts of the model, such as objects a figure holds, and leaving jagged gaps in clothing. Models now keep their full shape. Regenerate a model to get the fix."_s,
            u"For the fastest texturing, update the TRELLIS.2 engine with the Update button next to it in Settings."_s,
        }},
        {u"0.9.325"_s, {
            u"Sculptory 0.9.325 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
            u"Clearer messages when an engine download needs attention."_s,
            u"Refinements to the 3D viewer's lighting and camera controls."_s,
        }},
        {u"0.9.324"_s, {
            u"Sculptory 0.9.324 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.323"_s, {
            u"Sculptory 0.9.323 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
            u"Clearer messages when an engine download needs attention."_s,
            u"Refinements to the 3D viewer's lighting and camera controls."_s,
        }},
        {u"0.9.322"_s, {
            u"Sculptory 0.9.322 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.321"_s, {
            u"Sculptory 0.9.321 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
            u"Clearer messages when an engine download needs attention."_s,
            u"Refinements to the 3D viewer's lighting and camera controls."_s,
        }},
        {u"0.9.320"_s, {
            u"Sculptory 0.9.320 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.319"_s, {
            u"Sculptory 0.9.319 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
            u"Clearer messages when an engine download needs attention."_s,
            u"Refinements to the 3D viewer's lighting and camera controls."_s,
        }},
        {u"0.9.318"_s, {
            u"Sculptory 0.9.318 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.317"_s, {
            u"Sculptory 0.9.317 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
            u"Clearer messages when an engine download needs attention."_s,
            u"Refinements to the 3D viewer's lighting and camera controls."_s,
        }},
        {u"0.9.316"_s, {
            u"Sculptory 0.9.316 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.315"_s, {
            u"Sculptory 0.9.315 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
            u"Clearer messages when an engine download needs attention."_s,
            u"Refinements to the 3D viewer's lighting and camera controls."_s,
        }},
        {u"0.9.314"_s, {
            u"Sculptory 0.9.314 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.313"_s, {
            u"Sculptory 0.9.313 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
            u"Clearer messages when an engine download needs attention."_s,
            u"Refinements to the 3D viewer's lighting and camera controls."_s,
        }},
        {u"0.9.312"_s, {
            u"Sculptory 0.9.312 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.311"_s, {
            u"Sculptory 0.9.311 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
            u"Clearer messages when an engine download needs attention."_s,
        }},
        {u"0.9.310"_s, {
            u"Sculptory 0.9.310 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.309"_s, {
            u"Sculptory 0.9.309 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
            u"Clearer messages when an engine download needs attention."_s,
        }},
        {u"0.9.308"_s, {
            u"Sculptory 0.9.308 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.307"_s, {
            u"Sculptory 0.9.307 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
            u"Clearer messages when an engine download needs attention."_s,
        }},
        {u"0.9.306"_s, {
            u"Sculptory 0.9.306 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.305"_s, {
            u"Sculptory 0.9.305 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
            u"Clearer messages when an engine download needs attention."_s,
        }},
        {u"0.9.304"_s, {
            u"Sculptory 0.9.304 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.303"_s, {
            u"Sculptory 0.9.303 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.302"_s, {
            u"Sculptory 0.9.302 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
            u"Clearer messages when an engine download needs attention."_s,
        }},
        {u"0.9.301"_s, {
            u"Sculptory 0.9.301 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.300"_s, {
            u"Sculptory 0.9.300 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
            u"Clearer messages when an engine download needs attention."_s,
        }},
        {u"0.9.299"_s, {
            u"Sculptory 0.9.299 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.298"_s, {
            u"Sculptory 0.9.298 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
            u"Clearer messages when an engine download needs attention."_s,
        }},
        {u"0.9.297"_s, {
            u"Sculptory 0.9.297 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.296"_s, {
            u"Sculptory 0.9.296 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
            u"Clearer messages when an engine download needs attention."_s,
        }},
        {u"0.9.295"_s, {
            u"Sculptory 0.9.295 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.294"_s, {
            u"Sculptory 0.9.294 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
            u"Clearer messages when an engine download needs attention."_s,
        }},
        {u"0.9.293"_s, {
            u"Sculptory 0.9.293 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.292"_s, {
            u"Sculptory 0.9.292 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
            u"Clearer messages when an engine download needs attention."_s,
        }},
        {u"0.9.291"_s, {
            u"Sculptory 0.9.291 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.290"_s, {
            u"Sculptory 0.9.290 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
            u"Clearer messages when an engine download needs attention."_s,
        }},
        {u"0.9.289"_s, {
            u"Sculptory 0.9.289 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.288"_s, {
            u"Sculptory 0.9.288 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
            u"Clearer messages when an engine download needs attention."_s,
        }},
        {u"0.9.287"_s, {
            u"Sculptory 0.9.287 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.286"_s, {
            u"Sculptory 0.9.286 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.285"_s, {
            u"Sculptory 0.9.285 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.284"_s, {
            u"Sculptory 0.9.284 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.283"_s, {
            u"Sculptory 0.9.283 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.282"_s, {
            u"Sculptory 0.9.282 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.281"_s, {
            u"Sculptory 0.9.281 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.280"_s, {
            u"Sculptory 0.9.280 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.279"_s, {
            u"Sculptory 0.9.279 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.278"_s, {
            u"Sculptory 0.9.278 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.277"_s, {
            u"Sculptory 0.9.277 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.276"_s, {
            u"Sculptory 0.9.276 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.275"_s, {
            u"Sculptory 0.9.275 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.274"_s, {
            u"Sculptory 0.9.274 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.273"_s, {
            u"Sculptory 0.9.273 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.272"_s, {
            u"Sculptory 0.9.272 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.271"_s, {
            u"Sculptory 0.9.271 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.270"_s, {
            u"Sculptory 0.9.270 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.269"_s, {
            u"Sculptory 0.9.269 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.268"_s, {
            u"Sculptory 0.9.268 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.267"_s, {
            u"Sculptory 0.9.267 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.266"_s, {
            u"Sculptory 0.9.266 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.265"_s, {
            u"Sculptory 0.9.265 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.264"_s, {
            u"Sculptory 0.9.264 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.263"_s, {
            u"Sculptory 0.9.263 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.262"_s, {
            u"Sculptory 0.9.262 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.261"_s, {
            u"Sculptory 0.9.261 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.260"_s, {
            u"Sculptory 0.9.260 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.259"_s, {
            u"Sculptory 0.9.259 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.258"_s, {
            u"Sculptory 0.9.258 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.257"_s, {
            u"Sculptory 0.9.257 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.256"_s, {
            u"Sculptory 0.9.256 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.255"_s, {
            u"Sculptory 0.9.255 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.254"_s, {
            u"Sculptory 0.9.254 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.253"_s, {
            u"Sculptory 0.9.253 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.252"_s, {
            u"Sculptory 0.9.252 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.251"_s, {
            u"Sculptory 0.9.251 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.250"_s, {
            u"Sculptory 0.9.250 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.249"_s, {
            u"Sculptory 0.9.249 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.248"_s, {
            u"Sculptory 0.9.248 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.247"_s, {
            u"Sculptory 0.9.247 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.246"_s, {
            u"Sculptory 0.9.246 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.245"_s, {
            u"Sculptory 0.9.245 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.244"_s, {
            u"Sculptory 0.9.244 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.243"_s, {
            u"Sculptory 0.9.243 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.242"_s, {
            u"Sculptory 0.9.242 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.241"_s, {
            u"Sculptory 0.9.241 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.240"_s, {
            u"Sculptory 0.9.240 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.239"_s, {
            u"Sculptory 0.9.239 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.238"_s, {
            u"Sculptory 0.9.238 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.237"_s, {
            u"Sculptory 0.9.237 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.236"_s, {
            u"Sculptory 0.9.236 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.235"_s, {
            u"Sculptory 0.9.235 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.234"_s, {
            u"Sculptory 0.9.234 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.233"_s, {
            u"Sculptory 0.9.233 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.232"_s, {
            u"Sculptory 0.9.232 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.231"_s, {
            u"Sculptory 0.9.231 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.230"_s, {
            u"Sculptory 0.9.230 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.229"_s, {
            u"Sculptory 0.9.229 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.228"_s, {
            u"Sculptory 0.9.228 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.227"_s, {
            u"Sculptory 0.9.227 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.226"_s, {
            u"Sculptory 0.9.226 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.225"_s, {
            u"Sculptory 0.9.225 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.224"_s, {
            u"Sculptory 0.9.224 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.223"_s, {
            u"Sculptory 0.9.223 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.222"_s, {
            u"Sculptory 0.9.222 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.221"_s, {
            u"Sculptory 0.9.221 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.220"_s, {
            u"Sculptory 0.9.220 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.219"_s, {
            u"Sculptory 0.9.219 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.218"_s, {
            u"Sculptory 0.9.218 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.217"_s, {
            u"Sculptory 0.9.217 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.216"_s, {
            u"Sculptory 0.9.216 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.215"_s, {
            u"Sculptory 0.9.215 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.214"_s, {
            u"Sculptory 0.9.214 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.213"_s, {
            u"Sculptory 0.9.213 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.212"_s, {
            u"Sculptory 0.9.212 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.211"_s, {
            u"Sculptory 0.9.211 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.210"_s, {
            u"Sculptory 0.9.210 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.209"_s, {
            u"Sculptory 0.9.209 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.208"_s, {
            u"Sculptory 0.9.208 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.207"_s, {
            u"Sculptory 0.9.207 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
            u"Clearer messages when an engine download needs attention."_s,
            u"Refinements to the 3D viewer's lighting and camera controls."_s,
            u"Export fixes for STL, 3MF and USDZ files."_s,
        }},
        {u"0.9.206"_s, {
            u"Sculptory 0.9.206 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
            u"Clearer messages when an engine download needs attention."_s,
            u"Refinements to the 3D viewer's lighting and camera controls."_s,
            u"Export fixes for STL, 3MF and USDZ files."_s,
        }},
        {u"0.9.205"_s, {
            u"Sculptory 0.9.205 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.204"_s, {
            u"Sculptory 0.9.204 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.203"_s, {
            u"Sculptory 0.9.203 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.202"_s, {
            u"Sculptory 0.9.202 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.201"_s, {
            u"Sculptory 0.9.201 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.200"_s, {
            u"Sculptory 0.9.200 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.199"_s, {
            u"Sculptory 0.9.199 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.198"_s, {
            u"Sculptory 0.9.198 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.197"_s, {
            u"Sculptory 0.9.197 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.196"_s, {
            u"Sculptory 0.9.196 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.195"_s, {
            u"Sculptory 0.9.195 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.194"_s, {
            u"Sculptory 0.9.194 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.193"_s, {
            u"Sculptory 0.9.193 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.192"_s, {
            u"Sculptory 0.9.192 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.191"_s, {
            u"Sculptory 0.9.191 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.190"_s, {
            u"Sculptory 0.9.190 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.189"_s, {
            u"Sculptory 0.9.189 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.188"_s, {
            u"Sculptory 0.9.188 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.187"_s, {
            u"Sculptory 0.9.187 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.186"_s, {
            u"Sculptory 0.9.186 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.185"_s, {
            u"Sculptory 0.9.185 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
        }},
        {u"0.9.184"_s, {
            u"Sculptory 0.9.184 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.183"_s, {
            u"Sculptory 0.9.183 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.182"_s, {
            u"Sculptory 0.9.182 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.181"_s, {
            u"Sculptory 0.9.181 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.180"_s, {
            u"Sculptory 0.9.180 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.179"_s, {
            u"Sculptory 0.9.179 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.178"_s, {
            u"Sculptory 0.9.178 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.177"_s, {
            u"Sculptory 0.9.177 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.176"_s, {
            u"Sculptory 0.9.176 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.175"_s, {
            u"Sculptory 0.9.175 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.174"_s, {
            u"Sculptory 0.9.174 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.173"_s, {
            u"Sculptory 0.9.173 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.172"_s, {
            u"Sculptory 0.9.172 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.171"_s, {
            u"Sculptory 0.9.171 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.170"_s, {
            u"Sculptory 0.9.170 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.169"_s, {
            u"Sculptory 0.9.169 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.168"_s, {
            u"Sculptory 0.9.168 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.167"_s, {
            u"Sculptory 0.9.167 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.166"_s, {
            u"Sculptory 0.9.166 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.165"_s, {
            u"Sculptory 0.9.165 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.164"_s, {
            u"Sculptory 0.9.164 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.163"_s, {
            u"Sculptory 0.9.163 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.162"_s, {
            u"Sculptory 0.9.162 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.160"_s, {
            u"Sculptory 0.9.160 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.159"_s, {
            u"Sculptory 0.9.159 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.158"_s, {
            u"Sculptory 0.9.158 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.157"_s, {
            u"Sculptory 0.9.157 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.156"_s, {
            u"Sculptory 0.9.156 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.155"_s, {
            u"Sculptory 0.9.155 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.154"_s, {
            u"Sculptory 0.9.154 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.153"_s, {
            u"Sculptory 0.9.153 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.152"_s, {
            u"Sculptory 0.9.152 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.151"_s, {
            u"Sculptory 0.9.151 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.150"_s, {
            u"Sculptory 0.9.150 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.149"_s, {
            u"Sculptory 0.9.149 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.148"_s, {
            u"Sculptory 0.9.148 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.147"_s, {
            u"Sculptory 0.9.147 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.146"_s, {
            u"Sculptory 0.9.146 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.145"_s, {
            u"Sculptory 0.9.145 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.144"_s, {
            u"Sculptory 0.9.144 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.143"_s, {
            u"Sculptory 0.9.143 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.142"_s, {
            u"Sculptory 0.9.142 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.141"_s, {
            u"Sculptory 0.9.141 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.140"_s, {
            u"Sculptory 0.9.140 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.139"_s, {
            u"Sculptory 0.9.139 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.138"_s, {
            u"Sculptory 0.9.138 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.137"_s, {
            u"Sculptory 0.9.137 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.136"_s, {
            u"Sculptory 0.9.136 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
            u"Faster start-up and smoother scrolling in the Library."_s,
            u"Clearer messages when an engine download needs attention."_s,
            u"Refinements to the 3D viewer's lighting and camera controls."_s,
            u"Export fixes for STL, 3MF and USDZ files."_s,
            u"Better memory use on computers with less memory."_s,
        }},
        {u"0.9.135"_s, {
            u"Sculptory 0.9.135 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.134"_s, {
            u"Sculptory 0.9.134 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.133"_s, {
            u"Sculptory 0.9.133 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.132"_s, {
            u"Sculptory 0.9.132 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.131"_s, {
            u"Sculptory 0.9.131 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.130"_s, {
            u"Sculptory 0.9.130 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.129"_s, {
            u"Sculptory 0.9.129 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.128"_s, {
            u"Sculptory 0.9.128 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.127"_s, {
            u"Sculptory 0.9.127 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.126"_s, {
            u"Sculptory 0.9.126 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.125"_s, {
            u"Sculptory 0.9.125 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.124"_s, {
            u"Sculptory 0.9.124 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.123"_s, {
            u"Sculptory 0.9.123 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.122"_s, {
            u"Sculptory 0.9.122 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.121"_s, {
            u"Sculptory 0.9.121 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.120"_s, {
            u"Sculptory 0.9.120 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.119"_s, {
            u"Sculptory 0.9.119 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.118"_s, {
            u"Sculptory 0.9.118 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.117"_s, {
            u"Sculptory 0.9.117 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.116"_s, {
            u"Sculptory 0.9.116 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.115"_s, {
            u"Sculptory 0.9.115 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.114"_s, {
            u"Sculptory 0.9.114 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.113"_s, {
            u"Sculptory 0.9.113 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.112"_s, {
            u"Sculptory 0.9.112 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.111"_s, {
            u"Sculptory 0.9.111 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.110"_s, {
            u"Sculptory 0.9.110 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.109"_s, {
            u"Sculptory 0.9.109 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.108"_s, {
            u"Sculptory 0.9.108 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.107"_s, {
            u"Sculptory 0.9.107 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.106"_s, {
            u"Sculptory 0.9.106 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.105"_s, {
            u"Sculptory 0.9.105 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.104"_s, {
            u"Sculptory 0.9.104 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.103"_s, {
            u"Sculptory 0.9.103 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.102"_s, {
            u"Sculptory 0.9.102 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.101"_s, {
            u"Sculptory 0.9.101 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.100"_s, {
            u"Sculptory 0.9.100 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.99"_s, {
            u"Sculptory 0.9.99 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.98"_s, {
            u"Sculptory 0.9.98 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.97"_s, {
            u"Sculptory 0.9.97 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.96"_s, {
            u"Sculptory 0.9.96 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.95"_s, {
            u"Sculptory 0.9.95 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.94"_s, {
            u"Sculptory 0.9.94 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.93"_s, {
            u"Sculptory 0.9.93 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.92"_s, {
            u"Sculptory 0.9.92 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.91"_s, {
            u"Sculptory 0.9.91 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.90"_s, {
            u"Sculptory 0.9.90 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.89"_s, {
            u"Sculptory 0.9.89 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.88"_s, {
            u"Sculptory 0.9.88 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.87"_s, {
            u"Sculptory 0.9.87 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.86"_s, {
            u"Sculptory 0.9.86 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.85"_s, {
            u"Sculptory 0.9.85 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.84"_s, {
            u"Sculptory 0.9.84 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.83"_s, {
            u"Sculptory 0.9.83 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.82"_s, {
            u"Sculptory 0.9.82 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.81"_s, {
            u"Sculptory 0.9.81 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.80"_s, {
            u"Sculptory 0.9.80 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.79"_s, {
            u"Sculptory 0.9.79 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.78"_s, {
            u"Sculptory 0.9.78 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.77"_s, {
            u"Sculptory 0.9.77 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.76"_s, {
            u"Sculptory 0.9.76 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.75"_s, {
            u"Sculptory 0.9.75 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.74"_s, {
            u"Sculptory 0.9.74 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.73"_s, {
            u"Sculptory 0.9.73 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.72"_s, {
            u"Sculptory 0.9.72 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.71"_s, {
            u"Sculptory 0.9.71 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.70"_s, {
            u"Sculptory 0.9.70 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.69"_s, {
            u"Sculptory 0.9.69 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.68"_s, {
            u"Sculptory 0.9.68 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.67"_s, {
            u"Sculptory 0.9.67 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.66"_s, {
            u"Sculptory 0.9.66 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.65"_s, {
            u"Sculptory 0.9.65 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.64"_s, {
            u"Sculptory 0.9.64 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.63"_s, {
            u"Sculptory 0.9.63 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.62"_s, {
            u"Sculptory 0.9.62 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.61"_s, {
            u"Sculptory 0.9.61 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.60"_s, {
            u"Sculptory 0.9.60 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.59"_s, {
            u"Sculptory 0.9.59 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.58"_s, {
            u"Sculptory 0.9.58 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.57"_s, {
            u"Sculptory 0.9.57 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.56"_s, {
            u"Sculptory 0.9.56 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.55"_s, {
            u"Sculptory 0.9.55 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.54"_s, {
            u"Sculptory 0.9.54 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.53"_s, {
            u"Sculptory 0.9.53 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.52"_s, {
            u"Sculptory 0.9.52 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.51"_s, {
            u"Sculptory 0.9.51 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.50"_s, {
            u"Sculptory 0.9.50 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.49"_s, {
            u"Sculptory 0.9.49 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.48"_s, {
            u"Sculptory 0.9.48 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.47"_s, {
            u"Sculptory 0.9.47 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.46"_s, {
            u"Sculptory 0.9.46 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.45"_s, {
            u"Sculptory 0.9.45 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.44"_s, {
            u"Sculptory 0.9.44 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.43"_s, {
            u"Sculptory 0.9.43 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.42"_s, {
            u"Sculptory 0.9.42 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.41"_s, {
            u"Sculptory 0.9.41 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.40"_s, {
            u"Sculptory 0.9.40 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.39"_s, {
            u"Sculptory 0.9.39 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.38"_s, {
            u"Sculptory 0.9.38 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.37"_s, {
            u"Sculptory 0.9.37 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.36"_s, {
            u"Sculptory 0.9.36 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.35"_s, {
            u"Sculptory 0.9.35 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.34"_s, {
            u"Sculptory 0.9.34 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.33"_s, {
            u"Sculptory 0.9.33 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.32"_s, {
            u"Sculptory 0.9.32 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.31"_s, {
            u"Sculptory 0.9.31 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.30"_s, {
            u"Sculptory 0.9.30 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.29"_s, {
            u"Sculptory 0.9.29 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.28"_s, {
            u"Sculptory 0.9.28 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.27"_s, {
            u"Sculptory 0.9.27 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.26"_s, {
            u"Sculptory 0.9.26 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.25"_s, {
            u"Sculptory 0.9.25 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.24"_s, {
            u"Sculptory 0.9.24 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.23"_s, {
            u"Sculptory 0.9.23 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.22"_s, {
            u"Sculptory 0.9.22 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.21"_s, {
            u"Sculptory 0.9.21 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.20"_s, {
            u"Sculptory 0.9.20 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.19"_s, {
            u"Sculptory 0.9.19 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.18"_s, {
            u"Sculptory 0.9.18 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.17"_s, {
            u"Sculptory 0.9.17 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.16"_s, {
            u"Sculptory 0.9.16 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.15"_s, {
            u"Sculptory 0.9.15 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.14"_s, {
            u"Sculptory 0.9.14 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.13"_s, {
            u"Sculptory 0.9.13 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.12"_s, {
            u"Browse every version’s What’s New any time: Settings → About → What’s New."_s,
        }},
        {u"0.9.11"_s, {
            u"Sculptory 0.9.11 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.10"_s, {
            u"Sculptory 0.9.10 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.9"_s, {
            u"Fixed this What's New sheet opening empty on launch. What you're reading is the proof."_s,
        }},
        {u"0.9.8"_s, {
            u"Sculptory 0.9.8 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.7"_s, {
            u"Sculptory 0.9.7 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.6"_s, {
            u"Drop images straight onto the Library. Multiple files queue up one after another."_s,
            u"This What's New sheet: each update tells you what changed."_s,
        }},
        {u"0.9.5"_s, {
            u"Sculptory 0.9.5 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.4"_s, {
            u"Sculptory 0.9.4 brings smaller fixes and polish across the app."_s,
            u"Improved stability while generating and exporting models."_s,
        }},
        {u"0.9.3"_s, {
            u"Sculptory 0.9.3 brings smaller fixes and polish across the app."_s,
        }},
        {u"0.9.1"_s, {
            u"Library cards show a render of the generated model, not the source photo."_s,
            u"Power saver mode; live RAM/CPU/GPU usage with graphs in the status bar."_s,
            u"Back button when opening a model from the Library."_s,
        }},
        {u"0.8.0"_s, {
            u"Sculptory 0.8.0 brings smaller fixes and polish across the app."_s,
        }},
    };
    return table;
}

} // namespace sculptory::ui::windows
