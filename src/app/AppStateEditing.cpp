#include "app/AppState.h"

#include "app/DesktopPort.h"
#include "app/TermRewriter.h"
#include "app/TranscriptMapping.h"
#include "audio/ASREngine.h"
#include "data/SessionStore.h"
#include "data/UserTerms.h"
#include "llm/TermExplainer.h"

namespace {

bool isLineBreak(QChar c) {
    switch (c.unicode()) {
    case 0x000A: // line feed
    case 0x000B: // vertical tab
    case 0x000C: // form feed
    case 0x000D: // carriage return (a CR LF pair splits once: the empty piece is dropped)
    case 0x0085: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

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
        if (i == draft.size() || isLineBreak(draft[i])) {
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

bool AppState::beginEdit(const QUuid& lineID) {
    const auto index = transcript().indexOf(lineID);
    if (!index) {
        return false;
    }
    if (transcript().at(*index).pendingCorrection) {
        assignNotice(QStringLiteral("该句正在等待 AI 修正确认，定稿后即可手动修改。"));
        return false;
    }
    if (editingLineID() && *editingLineID() != lineID) {
        commitEdit(false);
    }
    const auto again = transcript().indexOf(lineID);
    if (!again || transcript().at(*again).pendingCorrection) {
        return false;
    }
    assignEditingLineID(lineID);
    assignEditingDraft(transcript().at(*again).text);
    return true;
}

void AppState::updateEditingDraft(const QString& text) {
    if (editingLineID()) {
        assignEditingDraft(text);
    }
}

void AppState::copyLineText(const QUuid& lineID) {
    const auto index = transcript().indexOf(lineID);
    if (!index) {
        return;
    }
    if (env_->desktop) {
        env_->desktop->copyText(transcript().at(*index).text);
    }
    assignNotice(QStringLiteral("已复制该句转写到剪贴板。"));
}

void AppState::cancelEdit() {
    assignEditingLineID(std::nullopt);
    assignEditingDraft(QString());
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

std::optional<std::pair<int, TranscriptLine>> AppState::openEditApplied() const {
    if (!editingLineID()) {
        return std::nullopt;
    }
    const auto index = transcript().indexOf(*editingLineID());
    if (!index || transcript().at(*index).pendingCorrection) {
        return std::nullopt;
    }
    const QString result = normalizedDraft(editingDraft());
    const TranscriptLine& line = transcript().at(*index);
    if (result.isEmpty() || result == line.text) {
        return std::nullopt;
    }
    return std::pair{*index, withEdit(line, result)};
}

void AppState::commitEdit(bool notifyIfEmpty) {
    if (!editingLineID()) {
        return;
    }
    const QUuid lineID = *editingLineID();
    const QString draft = editingDraft();
    cancelEdit();

    const auto index = transcript().indexOf(lineID);
    if (!index || transcript().at(*index).pendingCorrection) {
        return;
    }
    const QString result = normalizedDraft(draft);
    if (result.isEmpty()) {
        if (notifyIfEmpty) {
            assignNotice(QStringLiteral("修改内容不能为空，已保留原句（如需移除整句请右键选择「删除此句」）。"));
        }
        return;
    }
    const QString before = transcript().at(*index).text;
    if (result == before) {
        return;
    }
    transcript().replace(*index, withEdit(transcript().at(*index), result));
    persistEdits();

    if (auto suggestion = deriveTermCorrectionSuggestion(before, result, userTerms())) {
        assignPendingTermSuggestion(suggestion);
        assignLastDeletedLine(std::nullopt);
    }
}

void AppState::persistEdits() {
    if (!viewingHistory()) {
        assignDraftDirty(true);
        saveDraftIfDirty();
        return;
    }
    SavedSession copy = *viewingHistory();
    copy.lines = TranscriptMapping::storedLines(transcript().lines());
    if (!SessionStore::save(copy)) {
        assignNotice(QStringLiteral("保存历史会话修改失败，请检查磁盘空间或权限。"));
        return;
    }
    assignViewingHistory(copy);
    // The list reads the rewritten file again (its title and counts may
    // have changed), and nothing else.
    reloadHistorySessions();
}

void AppState::restoreOriginalText(const QUuid& lineID) {
    if (editingLineID() == lineID) {
        cancelEdit();
    }
    const auto index = transcript().indexOf(lineID);
    if (!index) {
        return;
    }
    TranscriptLine line = transcript().at(*index);
    if (line.pendingCorrection || !line.originalText) {
        return;
    }
    line.text = *line.originalText;
    line.originalText.reset();
    transcript().replace(*index, line);
    persistEdits();
    assignNotice(QStringLiteral("已恢复该句的原始转写内容。"));
}

void AppState::deleteLine(const QUuid& lineID) {
    const auto index = transcript().indexOf(lineID);
    if (!index) {
        return;
    }
    if (transcript().at(*index).pendingCorrection) {
        assignNotice(QStringLiteral("该句正在等待 AI 修正确认，暂不可删除。"));
        return;
    }
    if (editingLineID() == lineID) {
        cancelEdit();
    }
    const TranscriptLine removed = transcript().at(*index);
    transcript().removeAt(*index);
    const QUuid sessionID = viewingHistory() ? viewingHistory()->id : currentSessionID();
    assignLastDeletedLine(DeletedTranscriptLineSnapshot{.line = removed, .index = *index, .sessionID = sessionID});
    assignPendingTermSuggestion(std::nullopt);
    persistEdits();
}

void AppState::undoDelete() {
    if (!lastDeletedLine()) {
        return;
    }
    const DeletedTranscriptLineSnapshot snapshot = *lastDeletedLine();
    assignLastDeletedLine(std::nullopt);
    const QUuid onScreen = viewingHistory() ? viewingHistory()->id : currentSessionID();
    if (snapshot.sessionID != onScreen) {
        return;
    }
    int at = std::clamp(snapshot.index, 0, transcript().count());
    transcript().insert(at, snapshot.line);
    // Lines that came in since the deletion may have filled the live
    // transcript: the oldest of the others make room, and the line asked
    // back stays. A reviewed session only gets back the line it had.
    while (!viewingHistory() && transcript().count() > TranscriptModel::lineLimit) {
        transcript().removeAt(at == 0 ? 1 : 0);
        at = std::max(at - 1, 0);
    }
    persistEdits();
    assignNotice(QStringLiteral("已撤销删除，原句已恢复。"));
}

void AppState::dismissUndo() {
    assignLastDeletedLine(std::nullopt);
}

void AppState::acceptTermSuggestion() {
    if (!pendingTermSuggestion()) {
        return;
    }
    const TermCorrectionSuggestion suggestion = *pendingTermSuggestion();
    assignPendingTermSuggestion(std::nullopt);

    const QString line = suggestion.correctedTerm + QStringLiteral(" <= ") + suggestion.wrongTerm;
    const QStringList lines = UserTerms::serializedLines(UserTerms::entries(userTerms() + QStringList{line}));
    if (const auto saved = UserTerms::save(lines); !saved) {
        // Nothing is remembered: the offer stays so the user can try again.
        assignPendingTermSuggestion(suggestion);
        assignNotice(QStringLiteral("未能记住「%1 → %2」：%3。")
                         .arg(suggestion.wrongTerm, suggestion.correctedTerm,
                              saved.error().whyNotWritten()));
        return;
    }
    adoptUserTerms(lines);
    reapplyUserTerms({line});
    restartRetroTask({line});
    assignNotice(QStringLiteral("已记住「%1 → %2」，后续同类误识将自动纠正。")
                     .arg(suggestion.wrongTerm, suggestion.correctedTerm));
}

void AppState::dismissTermSuggestion() {
    assignPendingTermSuggestion(std::nullopt);
}

void AppState::adoptUserTerms(const QStringList& lines) {
    assignUserTerms(lines);
    // Compiles a short list now and starts a long one on the worker, whose
    // hotwords then follow when it is ready.
    (void)compiledUserTerms();
    if (explainer_) {
        explainer_->setUserTerms(lines);
    }
    if (engine_) {
        engine_->setHotwords(hotwordList());
    }
}

QFuture<void> AppState::reapplyUserTerms(const QStringList& lines) {
    return termRewriter_->reapply(lines);
}

std::shared_ptr<const CompiledUserTerms> AppState::compiledUserTerms() const {
    return termRewriter_->current();
}
