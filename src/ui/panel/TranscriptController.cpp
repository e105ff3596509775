/*
 * Turns what the view sends (line ids as text, presses, keys, menu choices) into calls on the line
 * editing it was given. Presses and keys are first translated by rule functions into an action,
 * which then runs through the same methods the view can call directly. The row menu is built on
 * request from the line that menuLineID names, so that id has to be set before the menu opens.
 */
#include "ui/panel/TranscriptController.h"

#include "app/TranscriptModel.h"
#include "ui/panel/LineEditorRules.h"
#include "ui/panel/TranscriptRowMenu.h"
#include "ui/panel/TranscriptRowZones.h"

namespace {

// Text that is empty or malformed parses to a null id, which becomes nullopt here, so callers have
// a single test for "no such line".
std::optional<QUuid> lineUuid(const QString& lineID) {
    const QUuid id = QUuid::fromString(lineID);
    return id.isNull() ? std::nullopt : std::optional(id);
}

} // namespace

// The menu source is a child of this object and calls back into it for its entries, so the
// captured pointer lasts as long as the source does.
TranscriptController::TranscriptController(QObject* parent)
    : QObject(parent), rowMenu_(new FunctionMenuSource([this] { return rowMenuEntries(); }, this)) {
}

void TranscriptController::setMenuLineID(const QString& lineID) {
    if (lineID != menuLineID_) {
        menuLineID_ = lineID;
        Q_EMIT menuLineIDChanged();
    }
}

std::vector<MenuEntry> TranscriptController::rowMenuEntries() {
    const auto id = lineUuid(menuLineID_);
    // The id is dereferenced only after both tests hold. Without an editing, a valid id or a
    // matching line, the menu is empty.
    const auto index = editing_ && id ? editing_->lines().indexOf(*id) : std::nullopt;
    if (!index) {
        return {};
    }
    // This reference serves only while the entries are built. The actions keep the id instead,
    // because lines may move or go before one is chosen.
    const TranscriptLine& line = editing_->lines().at(*index);
    std::vector<MenuEntry> entries;
    for (const TranscriptRowMenu::Entry& row :
         TranscriptRowMenu::entries(!line.pendingCorrection, line.canRestore())) {
        if (row.isSeparator) {
            entries.push_back(MenuEntry::separator());
            continue;
        }
        std::function<void()> action;
        // A copy for the actions to capture: reading menuLineID_ when the entry is chosen could
        // act on a line named in the meantime.
        const QString lineID = menuLineID_;
        switch (row.action) {
        case TranscriptRowMenu::Action::Edit:
            action = [this, lineID] { beginEdit(lineID); };
            break;
        case TranscriptRowMenu::Action::Revert:
            action = [this, lineID] { restoreOriginalText(lineID); };
            break;
        case TranscriptRowMenu::Action::Copy:
            action = [this, lineID] { copyLine(lineID); };
            break;
        case TranscriptRowMenu::Action::Delete:
            action = [this, lineID] { deleteLine(lineID); };
            break;
        // An entry without an action keeps its title, icon and enabled state but carries an empty
        // function.
        case TranscriptRowMenu::Action::None:
            break;
        }
        entries.push_back({.title = row.title,
                           .action = std::move(action),
                           .isEnabled = row.isEnabled,
                           .icon = row.icon});
    }
    return entries;
}

void TranscriptController::setEditing(LineEditing* editing) {
    if (editing != editing_) {
        // A destroyed editing turns this pointer null without editingChanged being sent, which is
        // why each method tests it before use.
        editing_ = editing;
        Q_EMIT editingChanged();
    }
}

bool TranscriptController::beginEdit(const QString& lineID) {
    const auto id = lineUuid(lineID);
    // The tests run left to right, so begin() is reached only with an editing and a parsed id. Its
    // refusal returns false before editBegun() is sent, and the view does not move the focus for
    // an edit that never started.
    if (!editing_ || !id || !editing_->begin(*id)) {
        return false;
    }
    Q_EMIT editBegun(lineID);
    return true;
}

void TranscriptController::setDraft(const QString& text) {
    if (editing_) {
        editing_->updateDraft(text);
    }
}

void TranscriptController::commitEdit() {
    if (editing_) {
        editing_->commit(true);
    }
}

void TranscriptController::cancelEdit() {
    if (editing_) {
        editing_->cancel();
    }
}

void TranscriptController::restoreOriginalText(const QString& lineID) {
    if (const auto id = lineUuid(lineID); editing_ && id) {
        editing_->restoreOriginalText(*id);
    }
}

void TranscriptController::deleteLine(const QString& lineID) {
    if (const auto id = lineUuid(lineID); editing_ && id) {
        editing_->deleteLine(*id);
    }
}

void TranscriptController::copyLine(const QString& lineID) {
    if (const auto id = lineUuid(lineID); editing_ && id) {
        editing_->copyLineText(*id);
    }
}

void TranscriptController::notePasteCut() {
    if (editing_) {
        editing_->tell(LineEditorRules::pasteCutNotice());
    }
}

void TranscriptController::press(const QString& lineID, qreal x, qreal y, qreal width, qreal height,
                                 bool canEdit, bool isUserEdited, int clicks) {
    using TranscriptRowZones::PressAction;
    // Uses the same zone rules as the hover tracking, so the row's size and both flags should be
    // passed alike to both, or a press could act on a tile other than the highlighted one.
    switch (
        TranscriptRowZones::pressAction({x, y}, {width, height}, canEdit, isUserEdited, clicks)) {
    case PressAction::Edit:
        beginEdit(lineID);
        break;
    case PressAction::Revert:
        restoreOriginalText(lineID);
        break;
    case PressAction::None:
        break;
    }
}

bool TranscriptController::key(int key, int modifiers) {
    switch (LineEditorRules::keyAction(key, modifiers)) {
    case LineEditorRules::KeyAction::Commit:
        // The key counts as handled even when no editing is set and the commit does nothing.
        commitEdit();
        return true;
    case LineEditorRules::KeyAction::Cancel:
        cancelEdit();
        return true;
    case LineEditorRules::KeyAction::LineBreak:
    case LineEditorRules::KeyAction::None:
        return false;
    }
    // Reached only by a value outside the enumerators; the key is then left to the field.
    return false;
}
