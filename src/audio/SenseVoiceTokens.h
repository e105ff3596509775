#pragma once

#include <QByteArrayView>

#include <optional>

// Checks a SenseVoice token table before sherpa-onnx reads it. The library's
// reader ends the whole process on a line it cannot parse, so a damaged
// tokens.txt has to be caught here to become an ordinary load failure.
namespace SenseVoiceTokens {

// The 1-based number of the first line that sherpa-onnx would refuse, or of
// line 1 when the table holds no token at all; none for a usable table.
// Accepted lines, once trimmed: empty, a single field (a bare id standing for
// the space token), or a token, white space and an integer id.
std::optional<int> firstBadLine(QByteArrayView contents);

} // namespace SenseVoiceTokens
