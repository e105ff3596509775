#include "app/AppState.h"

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

void AppState::cancelEdit() {
    assignEditingLineID(std::nullopt);
    assignEditingDraft(QString());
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
    TranscriptLine line = transcript().at(*index);
    if (result == line.text) {
        return;
    }
    const QString before = line.text;
    const QString base = line.originalText.value_or(line.text);
    line.text = result;
    line.originalText = result == base ? std::nullopt : std::optional<QString>(base);
    line.uncertainWords.clear();
    transcript().replace(*index, line);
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
    if (const auto listed = historySessionList().indexOf(copy.id)) {
        historySessionList().replace(*listed, copy);
        // A reload still under way may have read the file before this save.
        if (!historyLoaded().isFinished()) {
            reloadHistorySessions();
        }
    } else {
        reloadHistorySessions();
    }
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
    transcript().insert(std::clamp(snapshot.index, 0, transcript().count()), snapshot.line);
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
    if (!UserTerms::save(lines)) {
        // Nothing is remembered: the offer stays so the user can try again.
        assignPendingTermSuggestion(suggestion);
        assignNotice(QStringLiteral("未能记住「%1 → %2」：无法写入词库文件 terms.txt，请检查磁盘空间或权限。")
                         .arg(suggestion.wrongTerm, suggestion.correctedTerm));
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
    if (explainer_) {
        explainer_->setUserTerms(lines);
    }
    if (engine_) {
        engine_->setHotwords(hotwordList());
    }
}

void AppState::reapplyUserTerms(const QStringList& lines) {
    if (viewingHistory()) {
        return;
    }
    bool changed = false;
    for (int i = 0; i < transcript().count(); ++i) {
        const TranscriptLine& line = transcript().at(i);
        if (!mayRewrite(line)) {
            continue;
        }
        const QString corrected = UserTerms::applyCorrections(line.text, lines);
        if (corrected != line.text) {
            TranscriptLine updated = line;
            updated.text = corrected;
            transcript().replace(i, updated);
            changed = true;
        }
    }
    if (changed) {
        assignDraftDirty(true);
    }
}
