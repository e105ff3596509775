#pragma once

#include <QString>

namespace AppVersion {

// The version of the running program, as built ("1.0.0").
QString current();

} // namespace AppVersion
