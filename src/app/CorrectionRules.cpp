#include "app/CorrectionRules.h"

#include "app/CompiledUserTerms.h"
#include "app/MainThreadPost.h"
#include "app/ReplyEnvelope.h"
#include "data/TextGraphemes.h"
#include "data/TextLines.h"
#include "llm/EditDistance.h"
#include "llm/LLMClient.h"
#include "platform/LongJobs.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace {

// Echoes are looked for among lines at most this old.
constexpr qint64 echoWindowMs = 4000;

// Both lower-cased, the shorter at least 4 characters, lengths at most 2
// apart and at most 2 edits between them: a misheard spelling of a term.
bool nearMisses(const QString& word, const QString& term) {
    const QString a = word.toLower();
    const QString b = term.toLower();
    const qsizetype la = TextGraphemes::count(a);
    const qsizetype lb = TextGraphemes::count(b);
    if (std::min(la, lb) < 4 || std::abs(la - lb) > 2) {
        return false;
    }
    return editDistance(a, b) <= 2;
}

// Near-misses the whole form or one of its space-separated parts.
bool nearMissesFormOrPart(const QString& word, const QString& form) {
    if (nearMisses(word, form)) {
        return true;
    }
    const QStringList parts = form.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return std::any_of(parts.begin(), parts.end(),
                       [&](const QString& part) { return nearMisses(word, part); });
}

} // namespace

namespace CorrectionRules {

bool keepsReplyLength(const QString& sent, const QString& reply) {
    const qsizetype sentLength = sent.size();
    const qsizetype replyLength = reply.size();
    return replyLength >= sentLength / 2 && replyLength <= 2 * sentLength;
}

QStringList comparisonUnits(const QString& text) {
    QStringList units;
    QString word;
    const auto endWord = [&] {
        if (!word.isEmpty()) {
            units.append(word);
            word.clear();
        }
    };
    for (const char32_t c : text.toLower().toUcs4()) {
        if (c < 128 && QChar::isLetterOrNumber(c)) {
            word.append(QChar(c));
            continue;
        }
        endWord();
        if (QChar::isLetterOrNumber(c)) {
            units.append(QString::fromUcs4(&c, 1));
        } else if (QChar::isMark(c) && !units.isEmpty()) {
            units.last().append(QString::fromUcs4(&c, 1));
        }
    }
    endWord();
    return units;
}

qsizetype unitDistance(const QStringList& a, const QStringList& b, qsizetype bound) {
    if (std::abs(a.size() - b.size()) > bound) {
        return bound + 1;
    }
    // Two rows of the edit-distance table, over units.
    std::vector<qsizetype> previous(std::size_t(b.size()) + 1);
    std::vector<qsizetype> row(previous.size());
    for (qsizetype j = 0; j <= b.size(); ++j) {
        previous[std::size_t(j)] = j;
    }
    for (qsizetype i = 1; i <= a.size(); ++i) {
        row[0] = i;
        qsizetype best = row[0];
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const qsizetype replace = previous[std::size_t(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[std::size_t(j)] =
                std::min({previous[std::size_t(j)] + 1, row[std::size_t(j - 1)] + 1, replace});
            best = std::min(best, row[std::size_t(j)]);
        }
        // Every path goes through this row: past the bound, no cell can
        // come back under it.
        if (best > bound) {
            return bound + 1;
        }
        std::swap(previous, row);
    }
    return std::min(previous[std::size_t(b.size())], bound + 1);
}

bool staysClose(const QString& sent, const QString& reply) {
    const QStringList a = comparisonUnits(sent);
    const QStringList b = comparisonUnits(reply);
    if (a.size() > comparableUnits || b.size() > comparableUnits) {
        return false;
    }
    const qsizetype allowed = std::max<qsizetype>(2, a.size() / 2);
    return unitDistance(a, b, allowed) <= allowed;
}

bool isUsableReply(const QString& sent, const QString& reply) {
    return keepsReplyLength(sent, reply) && staysClose(sent, reply);
}

std::optional<RefusedReply> refusalOf(const QString& sent, const QString& reply) {
    if (!keepsReplyLength(sent, reply)) {
        return RefusedReply{
            .kind = RefusedReply::Kind::Length, .sent = sent.size(), .replied = reply.size()};
    }
    if (staysClose(sent, reply)) {
        return std::nullopt;
    }
    // Counted again only for the refusal's message.
    const qsizetype units = comparisonUnits(sent).size();
    if (units > comparableUnits || comparisonUnits(reply).size() > comparableUnits) {
        return RefusedReply{.kind = RefusedReply::Kind::TooLong};
    }
    return RefusedReply{.kind = RefusedReply::Kind::Distance,
                        .sent = units,
                        .replied = std::max<qsizetype>(2, units / 2)};
}

std::expected<QString, RefusedReply> takeReply(const QString& sent, const QString& reply) {
    const std::optional<QString> inside = ReplyEnvelope::unwrap(sent, reply);
    if (!inside) {
        return std::unexpected(RefusedReply{.kind = RefusedReply::Kind::Framing});
    }
    // A transcript line is one line: a second one is an explanation, the
    // context echoed, or another sentence.
    const auto hasLineBreak = [](const QString& text) {
        return std::any_of(text.begin(), text.end(), TextLines::isLineBreak);
    };
    if (hasLineBreak(*inside) && !hasLineBreak(sent)) {
        return std::unexpected(RefusedReply{.kind = RefusedReply::Kind::LineBreak});
    }
    // Nor does it hold a NUL or a terminal's escape the speech did not have.
    const auto hasControl = [](const QString& text) {
        return std::any_of(text.begin(), text.end(), [](QChar c) {
            return c.category() == QChar::Other_Control && c != u'\t' &&
                   !TextLines::isLineBreak(c);
        });
    };
    if (hasControl(*inside) && !hasControl(sent)) {
        return std::unexpected(RefusedReply{.kind = RefusedReply::Kind::ControlCharacter});
    }
    if (const std::optional<RefusedReply> refused = refusalOf(sent, *inside)) {
        return std::unexpected(*refused);
    }
    return *inside;
}

void send(QObject* context, Request request, std::stop_token stop,
          std::function<void(Reply)> done) {
    continueOnMainThread(
        context, LongJobs::runModelRequest([request = std::move(request), stop]() -> Reply {
            // Either token ends the request, queued or in flight.
            std::stop_source either;
            const std::stop_callback byCaller(stop, [&] { either.request_stop(); });
            const std::stop_callback byQuit(request.quit, [&] { either.request_stop(); });
            if (either.stop_requested()) {
                return std::unexpected(
                    LLMError{HttpClient::Error{.kind = HttpClient::Error::Kind::Cancelled}});
            }
            if (!request.client) {
                return std::unexpected(LLMError{DeepSeekError{DeepSeekError::Kind::BadResponse}});
            }
            Reply reply =
                request.client->correctSentence(request.sentence, request.glossary, request.context,
                                                request.scene, either.get_token());
            // Weighed here, not on the main thread: a long line costs its
            // comparison some milliseconds.
            if (!reply) {
                return reply;
            }
            std::expected<QString, RefusedReply> taken = takeReply(request.sentence, *reply);
            if (!taken) {
                return std::unexpected(LLMError{taken.error()});
            }
            return *std::move(taken);
        }),
        [done = std::move(done)](Reply reply) { done(std::move(reply)); });
}

} // namespace CorrectionRules

QString CorrectionRules::normalizedComparisonKey(const QString& text) {
    std::u32string kept;
    for (const char32_t c : text.toLower().toUcs4()) {
        // Letters, marks and digits of every script: Chinese stays, spaces and
        // punctuation go.
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c)) {
            kept.push_back(c);
        }
    }
    return QString::fromUcs4(kept.data(), qsizetype(kept.size()));
}

bool CorrectionRules::isNearDuplicateText(const QString& newText, const QString& earlierText) {
    const QString a = normalizedComparisonKey(newText);
    const QString b = normalizedComparisonKey(earlierText);
    const qsizetype la = TextGraphemes::count(a);
    const qsizetype lb = TextGraphemes::count(b);
    if (la < 3 || lb < 3) {
        return false;
    }
    if (a == b) {
        return true;
    }
    // One way only: the other side's sentence holds the whole microphone
    // text. A microphone sentence that merely quotes the other side is speech.
    if (la >= 4 && b.contains(a)) {
        return true;
    }
    const qsizetype longer = std::max(la, lb);
    if (longer <= 4) {
        return false;
    }
    const qsizetype difference = std::abs(la - lb);
    if (longer <= 8 ? difference >= 4 : difference > longer / 3) {
        return false;
    }
    const double distance = double(editDistance(a, b));
    return (double(longer) - distance) / double(longer) >= 0.78;
}

bool CorrectionRules::isRecentPeerLine(const TranscriptLine& line, const QDateTime& now) {
    // A line dated after `now` (a clock set back) still counts as recent.
    return line.speaker.kind == Speaker::Kind::Peer && line.date.msecsTo(now) <= echoWindowMs;
}

bool CorrectionRules::isEchoWindowPeerLine(const TranscriptLine& line,
                                           const std::optional<CaptureSpan>& spoken,
                                           const QDateTime& now) {
    if (line.speaker.kind != Speaker::Kind::Peer || line.unrecognized) {
        return false;
    }
    // When the words were spoken, not when their lines arrived: a slow
    // recogniser may deliver one side's line long after the other's.
    if (spoken && line.spoken) {
        return line.spoken->distanceTo(*spoken) <= std::chrono::milliseconds(echoWindowMs);
    }
    return isRecentPeerLine(line, now);
}

bool CorrectionRules::isEchoOfPeerTexts(const QString& text, const QStringList& peerTexts) {
    if (std::any_of(peerTexts.begin(), peerTexts.end(),
                    [&](const QString& peer) { return isNearDuplicateText(text, peer); })) {
        return true;
    }
    // Speech the microphone heard as one line while the other side's was
    // cut into several.
    return peerTexts.size() > 1 && isNearDuplicateText(text, peerTexts.join(QLatin1Char(' ')));
}

bool CorrectionRules::hasNearMissTerm(const QString& word, const QStringList& forms) {
    return std::any_of(forms.begin(), forms.end(),
                       [&](const QString& form) { return nearMissesFormOrPart(word, form); });
}

bool CorrectionRules::lineMentionsUserTerm(const TranscriptLine& line,
                                           const QStringList& userTerms) {
    return CompiledUserTerms(userTerms).isMentionedIn(line);
}
