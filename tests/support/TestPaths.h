#pragma once

// Where tests and benchmarks find the source tree, the fixtures, the build's programs and the
// folder for their screenshots. The folders come from one source file the build generates
// (TestPaths.cpp in the build tree), not from the compile line: that way no compile line
// names a folder, and a clone of the project in another folder (as CI makes) reuses the
// compiler cache for every test source but that one.

#include <QString>

namespace sculptory::testing {

// `relative` joined onto the root of the source tree; the root itself when empty.
QString sourcePath(const QString& relative = {});
// `relative` joined onto tests/fixtures.
QString fixturePath(const QString& relative = {});
// `relative` joined onto the build tree, where the programs are (build/sculptory, ...).
QString buildPath(const QString& relative = {});
// `relative` joined onto build/test-output, the screenshots and files kept for a person.
QString testOutputPath(const QString& relative = {});

} // namespace sculptory::testing
