#include "app/CorrectionRules.h"

#include "app/AppState.h"
#include "app/MainThreadPost.h"
#include "data/TextGraphemes.h"
#include "data/UserTerms.h"
#include "llm/EditDistance.h"
#include "llm/LLMClient.h"
#include "llm/TextUnits.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdlib>
#include <string>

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

// Runs of ASCII letters and digits. Anything else ends a run, also an ASCII
// letter that carries a combining mark (it is one character with the mark).
QStringList asciiWords(const QString& text) {
    QStringList words;
    QString current;
    for (const QString& character : TextUnits::graphemes(text)) {
        const QChar c = character.at(0);
        if (character.size() == 1 && c.unicode() < 128 && c.isLetterOrNumber()) {
            current += c;
            continue;
        }
        if (!current.isEmpty()) {
            words.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty()) {
        words.append(current);
    }
    return words;
}

} // namespace

namespace CorrectionRules {

bool keepsReplyLength(const QString& sent, const QString& reply) {
    const qsizetype sentLength = sent.size();
    const qsizetype replyLength = reply.size();
    return replyLength >= sentLength / 2 && replyLength <= 2 * sentLength;
}

void send(QObject* context, Request request, std::stop_token stop, std::function<void(Reply)> done) {
    continueOnMainThread(
        context, QtConcurrent::run([request = std::move(request), stop]() -> Reply {
            if (!request.client) {
                return std::unexpected(LLMError{DeepSeekError{DeepSeekError::Kind::BadResponse}});
            }
            return request.client->correctSentence(request.sentence, request.glossary,
                                                   request.context, request.scene, stop);
        }),
        [done = std::move(done)](Reply reply) { done(std::move(reply)); });
}

} // namespace CorrectionRules

QString AppState::normalizedComparisonKey(const QString& text) {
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

bool AppState::isNearDuplicateText(const QString& newText, const QString& earlierText) {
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

bool AppState::isRecentPeerLine(const TranscriptLine& line, const QDateTime& now) {
    // A line dated after `now` (a clock set back) still counts as recent.
    return line.speaker == Speaker::peer && line.date.msecsTo(now) <= echoWindowMs;
}

bool AppState::hasNearMissTerm(const QString& word, const QStringList& forms) {
    return std::any_of(forms.begin(), forms.end(),
                       [&](const QString& form) { return nearMissesFormOrPart(word, form); });
}

bool AppState::lineMentionsUserTerm(const TranscriptLine& line, const QStringList& userTerms) {
    const QList<UserTerms::Entry> entries = UserTerms::entries(userTerms);
    QStringList forms;
    for (const UserTerms::Entry& entry : entries) {
        forms.append(entry.canonical);
        forms.append(entry.aliases);
    }
    for (const QString& word : line.uncertainWords) {
        if (hasNearMissTerm(word, forms)) {
            return true;
        }
    }

    const QString lowered = line.text.toLower();
    for (const UserTerms::Entry& entry : entries) {
        for (const QString& alias : entry.aliases) {
            if (!alias.isEmpty() && lowered.contains(alias.toLower())) {
                return true;
            }
        }
    }

    QStringList words = asciiWords(line.text);
    words.removeIf([](const QString& word) { return word.size() < 4; });
    if (words.isEmpty()) {
        return false;
    }
    for (const UserTerms::Entry& entry : entries) {
        // Spelled right already: nothing to correct for this term.
        if (lowered.contains(entry.canonical.toLower())) {
            continue;
        }
        for (const QString& word : words) {
            if (nearMissesFormOrPart(word, entry.canonical)) {
                return true;
            }
        }
    }
    return false;
}
