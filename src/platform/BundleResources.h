#pragma once

#include <QString>

// Where the files shipped with the program live: <prefix>/share/quillmere,
// found relative to the executable (bin/../share/quillmere), falling back to
// the build tree's resources folder when run from a build.
namespace BundleResources {

QString resourcesDir();

} // namespace BundleResources
