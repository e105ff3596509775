#pragma once

#include <QString>
#include <QStringList>

// The licence sheet's text: a line of the program's own (in the UI's
// language) that says what follows, then every open-source component the
// program ships, links or downloads, each with its licence and holders,
// verbatim (the notices are not translated). Selectable for copying.
namespace ThirdPartyLicenses {

// The lines in order; an indented line begins with three spaces.
QStringList lines();
// The lines joined by line feeds, without one after the last.
QString text();

} // namespace ThirdPartyLicenses
