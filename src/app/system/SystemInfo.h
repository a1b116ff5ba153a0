#pragma once

#include <QByteArrayView>
#include <QString>

// The two short texts about this computer that support needs first.
namespace sculptory::app::SystemInfo {

// The distribution's PRETTY_NAME from /etc/os-release (or /usr/lib/os-release) and the
// kernel release, e.g. "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64".
QString osVersionText();
// The same from the text of an os-release file and a kernel release. Without PRETTY_NAME,
// NAME and VERSION stand in; without those, "Linux".
QString osVersionText(QByteArrayView osRelease, const QString& kernelRelease);

// The processor's model name from /proc/cpuinfo, e.g. "AMD Ryzen 7 7840U w/ Radeon 780M
// Graphics".
QString chipName();
// The same from the text of a cpuinfo file: the first "model name" line (x86), else the
// first "Hardware", "cpu model" or "Processor" line (other architectures), else
// "Unknown processor".
QString chipName(QByteArrayView cpuinfo);

} // namespace sculptory::app::SystemInfo
