#pragma once

#include "app/TranscriptTypes.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace TermSuggestion {

// The term pair behind a manual edit of `original` into `edited`, unless
// the term list already holds it.
std::optional<TermCorrectionSuggestion> derive(const QString& original, const QString& edited,
                                               const QStringList& userTerms);

} // namespace TermSuggestion
