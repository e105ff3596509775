#pragma once

#include <QString>

#include <optional>

// A correction may change words; it never adds framing. A model that was
// asked for the corrected sentence sometimes wraps it: in JSON, a code
// fence, quotes or brackets of any script, markdown emphasis, a list, quote
// or heading marker, a tag, a label or lead-in ending in a colon
// ("修正后：", "Here is the corrected sentence:"), a note in brackets or after
// a dash ("（已修正）", "— no changes needed"), quotes closed before the full
// stop ("“…”。"). Each is taken off, outermost first,
// only when the sent text does not have it itself, so a sentence that holds
// quotes, brackets, a colon, a leading number or markdown-like characters
// keeps them.
namespace ReplyEnvelope {

// Longest label or trailing note (UTF-16 units) still taken for framing:
// more is prose, which the reply checks refuse.
inline constexpr qsizetype noteLimit = 64;

// The reply, trimmed, without the framing the sent text did not have; none
// when the reply is framing that holds no one sentence (JSON with several
// strings or none).
std::optional<QString> unwrap(const QString& sent, const QString& reply);

} // namespace ReplyEnvelope
