#pragma once

#include <QString>
#include <QStringList>

// The licence sheet's text: every open-source component the program ships,
// links or downloads, each with its licence and holders. Shown verbatim (it
// is not translated) and selectable for copying.
namespace ThirdPartyLicenses {

// The lines in order; an indented line begins with three spaces.
QStringList lines();
// The lines joined by line feeds, without one after the last.
QString text();

} // namespace ThirdPartyLicenses
