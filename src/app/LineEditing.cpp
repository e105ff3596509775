#include "app/LineEditing.h"

#include "app/LongText.h"
#include "app/TermSuggestion.h"
#include "app/TranscriptModel.h"
#include "data/TextLines.h"

#include <algorithm>
#include <utility>

namespace {

// Spaces and tabs, not line breaks.
bool isBlank(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString trimBlanks(QStringView piece) {
    qsizetype begin = 0;
    qsizetype end = piece.size();
    while (begin < end && isBlank(piece[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(piece[end - 1])) {
        --end;
    }
    return piece.sliced(begin, end - begin).toString();
}

// The editor's text as one line: each line of it trimmed, blank ones dropped,
// the rest joined by single spaces.
QString normalizedDraft(const QString& draft) {
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= draft.size(); ++i) {
        if (i == draft.size() || TextLines::isLineBreak(draft[i])) {
            const QString piece = trimBlanks(QStringView(draft).sliced(start, i - start));
            if (!piece.isEmpty()) {
                pieces.append(piece);
            }
            start = i + 1;
        }
    }
    return pieces.join(QLatin1Char(' ')).trimmed();
}

} // namespace

LineEditing::LineEditing(TranscriptModel& transcript, Hooks hooks, QObject* parent)
    : QObject(parent), transcript_(transcript), hooks_(std::move(hooks)) {}

bool LineEditing::begin(const QUuid& id) {
    const auto index = transcript_.indexOf(id);
    if (!index) {
        return false;
    }
    if (transcript_.at(*index).pendingCorrection) {
        hooks_.showNotice(QStringLiteral("该句正在等待 AI 修正确认，定稿后即可手动修改。"));
        return false;
    }
    // It says when speech could not be recognised; it holds no words to edit.
    if (transcript_.at(*index).unrecognized) {
        return false;
    }
    // The editor lays out all it edits, and the views show only the start
    // of such a line: an edit of that start would cut off the rest.
    if (LongText::isCut(transcript_.at(*index).text)) {
        hooks_.showNotice(
            QStringLiteral("该句超过 %1 字，过长无法在面板中修改；可右键「复制此句」取得全文。")
                .arg(LongText::shownCharacters));
        return false;
    }
    if (lineID() && *lineID() != id) {
        commit(false);
    }
    const auto again = transcript_.indexOf(id);
    if (!again || transcript_.at(*again).pendingCorrection) {
        return false;
    }
    assignLineID(id);
    assignDraft(transcript_.at(*again).text);
    return true;
}

void LineEditing::updateDraft(const QString& text) {
    if (lineID()) {
        assignDraft(text);
    }
}

void LineEditing::copyLineText(const QUuid& id) {
    const auto index = transcript_.indexOf(id);
    if (!index) {
        return;
    }
    hooks_.copyText(transcript_.at(*index).text);
    hooks_.showNotice(QStringLiteral("已复制该句转写到剪贴板。"));
}

void LineEditing::cancel() {
    assignLineID(std::nullopt);
    assignDraft(QString());
}

namespace {

// `line` as a save of `result` (a normalised, non-empty draft) leaves it: the
// first recognised text stays as the original, unless the edit returns to it.
TranscriptLine withEdit(TranscriptLine line, const QString& result) {
    const QString base = line.originalText.value_or(line.text);
    line.text = result;
    line.originalText = result == base ? std::nullopt : std::optional<QString>(base);
    line.uncertainWords.clear();
    return line;
}

} // namespace

std::optional<std::pair<int, TranscriptLine>> LineEditing::applied() const {
    if (!lineID()) {
        return std::nullopt;
    }
    const auto index = transcript_.indexOf(*lineID());
    if (!index || transcript_.at(*index).pendingCorrection) {
        return std::nullopt;
    }
    const QString result = normalizedDraft(draft());
    const TranscriptLine& line = transcript_.at(*index);
    if (result.isEmpty() || result == line.text) {
        return std::nullopt;
    }
    return std::pair{*index, withEdit(line, result)};
}

void LineEditing::commit(bool notifyIfEmpty) {
    if (!lineID()) {
        return;
    }
    const QUuid id = *lineID();
    const QString typed = draft();
    cancel();

    const auto index = transcript_.indexOf(id);
    if (!index || transcript_.at(*index).pendingCorrection) {
        return;
    }
    const QString result = normalizedDraft(typed);
    if (result.isEmpty()) {
        if (notifyIfEmpty) {
            hooks_.showNotice(QStringLiteral(
                "修改内容不能为空，已保留原句（如需移除整句请右键选择「删除此句」）。"));
        }
        return;
    }
    const QString before = transcript_.at(*index).text;
    if (result == before) {
        return;
    }
    lastEdit_ = SavedEdit{.before = transcript_.at(*index), .savedText = result};
    transcript_.replace(*index, withEdit(transcript_.at(*index), result));
    hooks_.persist();

    if (auto suggestion = TermSuggestion::derive(before, result, hooks_.userTerms())) {
        assignPendingTermSuggestion(suggestion);
        assignLastDeletedLine(std::nullopt);
    }
}

void LineEditing::restoreOriginalText(const QUuid& id) {
    if (lineID() == id) {
        cancel();
    }
    const auto index = transcript_.indexOf(id);
    if (!index) {
        return;
    }
    TranscriptLine line = transcript_.at(*index);
    if (line.pendingCorrection || !line.canRestore()) {
        return;
    }
    // The text as recognised: before the model's correction, if any, else
    // before the user's edit.
    line.text = line.recognizedText && *line.recognizedText != line.text ? *line.recognizedText
                                                                         : *line.originalText;
    line.originalText.reset();
    line.recognizedText.reset();
    transcript_.replace(*index, line);
    hooks_.persist();
    hooks_.showNotice(QStringLiteral("已恢复该句的原始转写内容。"));
}

void LineEditing::deleteLine(const QUuid& id) {
    const auto index = transcript_.indexOf(id);
    if (!index) {
        return;
    }
    if (transcript_.at(*index).pendingCorrection) {
        hooks_.showNotice(QStringLiteral("该句正在等待 AI 修正确认，暂不可删除。"));
        return;
    }
    if (lineID() == id) {
        cancel();
    }
    const TranscriptLine removed = transcript_.at(*index);
    transcript_.removeAt(*index);
    // The deletion is the newest change now; the edit before it stays done.
    lastEdit_.reset();
    const QUuid sessionID = hooks_.sessionOnScreen();
    assignLastDeletedLine(
        DeletedTranscriptLineSnapshot{.line = removed, .index = *index, .sessionID = sessionID});
    assignPendingTermSuggestion(std::nullopt);
    hooks_.persist();
}

void LineEditing::undoDelete() {
    if (!lastDeletedLine()) {
        return;
    }
    const DeletedTranscriptLineSnapshot snapshot = *lastDeletedLine();
    assignLastDeletedLine(std::nullopt);
    const QUuid onScreen = hooks_.sessionOnScreen();
    if (snapshot.sessionID != onScreen) {
        return;
    }
    int at = std::clamp(snapshot.index, 0, transcript_.count());
    transcript_.insert(at, snapshot.line);
    // Lines that came in since the deletion may have filled the live
    // transcript: the oldest of the others make room, and the line asked
    // back stays. A reviewed session only gets back the line it had.
    while (!hooks_.reviewing() && transcript_.count() > TranscriptModel::lineLimit) {
        transcript_.removeAt(at == 0 ? 1 : 0);
        at = std::max(at - 1, 0);
    }
    hooks_.persist();
    hooks_.showNotice(QStringLiteral("已撤销删除，原句已恢复。"));
}

void LineEditing::dismissUndo() {
    assignLastDeletedLine(std::nullopt);
}

bool LineEditing::undoLastChange() {
    if (const std::optional<SavedEdit> edit = std::exchange(lastEdit_, std::nullopt)) {
        const auto index = transcript_.indexOf(edit->before.id);
        // A line changed since (corrected again, restored, edited in a way
        // not saved) is left as it is.
        if (index && !transcript_.at(*index).pendingCorrection &&
            transcript_.at(*index).text == edit->savedText) {
            if (lineID() == edit->before.id) {
                cancel();
            }
            transcript_.replace(*index, edit->before);
            // An offer to remember that edit as a correction goes with it.
            assignPendingTermSuggestion(std::nullopt);
            hooks_.persist();
            hooks_.showNotice(QStringLiteral("已撤销对该句的修改。"));
            return true;
        }
    }
    if (lastDeletedLine()) {
        undoDelete();
        return true;
    }
    return false;
}

void LineEditing::acceptTermSuggestion() {
    if (!pendingTermSuggestion()) {
        return;
    }
    const TermCorrectionSuggestion suggestion = *pendingTermSuggestion();
    assignPendingTermSuggestion(std::nullopt);

    const QString line = suggestion.correctedTerm + QStringLiteral(" <= ") + suggestion.wrongTerm;
    if (const auto whyNot = hooks_.rememberTermLine(line)) {
        // Nothing is remembered: the offer stays so the user can try again.
        assignPendingTermSuggestion(suggestion);
        hooks_.showNotice(QStringLiteral("未能记住「%1 → %2」：%3。")
                              .arg(suggestion.wrongTerm, suggestion.correctedTerm, *whyNot));
        return;
    }
    hooks_.showNotice(QStringLiteral("已记住「%1 → %2」，后续同类误识将自动纠正。")
                          .arg(suggestion.wrongTerm, suggestion.correctedTerm));
}

void LineEditing::dismissTermSuggestion() {
    assignPendingTermSuggestion(std::nullopt);
}

void LineEditing::commitOpen() {
    commit(false);
}

void LineEditing::clear() {
    cancel();
    lastEdit_.reset();
    assignLastDeletedLine(std::nullopt);
    assignPendingTermSuggestion(std::nullopt);
}
