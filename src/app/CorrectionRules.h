#pragma once

#include "app/TranscriptTypes.h"
#include "audio/CaptureSpan.h"
#include "llm/LLMError.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class LLMClient;

// What every language-model correction of a transcript line shares: the
// rule that keeps a reply, and the trip of one request to a worker and back.
// And the rules about lines: echoes of the other party, near duplicates,
// mentions of the user's terms.
namespace CorrectionRules {

QString normalizedComparisonKey(const QString& text);
bool isNearDuplicateText(const QString& newText, const QString& earlierText);
bool isRecentPeerLine(const TranscriptLine& line, const QDateTime& now);
// A line of the other party within the echo window of a microphone line:
// their speech at most 4 s apart when both carry capture times, else the
// peer line at most 4 s old.
bool isEchoWindowPeerLine(const TranscriptLine& line, const std::optional<CaptureSpan>& spoken,
                          const QDateTime& now);
// The microphone text repeats one of the other party's texts, or all of
// them together, in order.
bool isEchoOfPeerTexts(const QString& text, const QStringList& peerTexts);
bool hasNearMissTerm(const QString& word, const QStringList& forms);
bool lineMentionsUserTerm(const TranscriptLine& line, const QStringList& userTerms);

// Longest text (in UTF-16 units) that lands in the transcript without being
// sent for correction, unless it mentions a term of the user's list.
inline constexpr qsizetype shortLineLimit = 16;
// Shortest text worth checking for a mention of the user's terms.
inline constexpr qsizetype termCheckMinimum = 5;
// Entries of the glossary every correction request carries.
inline constexpr int glossaryLimit = 120;

// A reply replaces the sent text only when its UTF-16 length lies between
// half the sent length (rounded down) and twice it, both included: a model
// that answers with an explanation or drops half the sentence is ignored.
bool keepsReplyLength(const QString& sent, const QString& reply);

// What a correction is measured in: a run of ASCII letters and digits is one
// unit (a word, however the model spells it), every other letter or digit
// one unit of its own (a Chinese character); spaces and punctuation count
// for nothing. Lower-cased.
QStringList comparisonUnits(const QString& text);
// Sentences of more units than this are not compared: their replies are
// never taken.
inline constexpr qsizetype comparableUnits = 4096;
// Edits (insertions, deletions, replacements of one unit) between two lists
// of units; bound + 1 once there are more than `bound`.
qsizetype unitDistance(const QStringList& a, const QStringList& b, qsizetype bound);
// A reply stays close to the sent text when at most half of the sent text's
// units (at least 2) are inserted, deleted or replaced to make it: a
// misheard term put right, not another sentence.
bool staysClose(const QString& sent, const QString& reply);
// Both: the reply may replace the sent text.
bool isUsableReply(const QString& sent, const QString& reply);
// Why the reply may not replace the sent text, when it may not.
std::optional<RefusedReply> refusalOf(const QString& sent, const QString& reply);
// What a reply gives the line: what it says inside the framing the sent
// text did not have itself (ReplyEnvelope), when that holds no line break
// or other control character the sent text did not have and may replace
// the sent text; else why not.
std::expected<QString, RefusedReply> takeReply(const QString& sent, const QString& reply);

// One correction request as it is made: everything it needs is read on the
// main thread before it leaves, so the worker touches no state.
struct Request {
    std::shared_ptr<const LLMClient> client;
    QString sentence;
    QStringList glossary;
    std::optional<QString> context;
    QString scene;
    // Fires when the program ends: the request stops whatever its own token.
    std::stop_token quit{};
};
// The corrected sentence (the sentence itself when the model found nothing
// to change) out of whatever framing the model put around it, or a failure:
// the service failed, the request was stopped, or the reply was refused
// (takeReply), which says the service fails as much as an error status does.
using Reply = std::expected<QString, LLMError>;

// Runs the request on the model requests' pool (LongJobs) and hands the
// reply to `done` on the main thread, where `context` lives; nothing runs
// when `context` is gone by then. The stop token, like the request's quit
// token, ends a request in flight or still queued with a cancellation.
void send(QObject* context, Request request, std::stop_token stop, std::function<void(Reply)> done);

} // namespace CorrectionRules
