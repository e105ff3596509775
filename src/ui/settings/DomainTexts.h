#pragma once

#include "data/ScenePrompt.h"
#include "data/UserTerms.h"

#include <QString>
#include <QStringList>

#include <optional>

// The domain tab's texts and the rules that pick them, apart from the draft
// so that each can be checked on its own. Counts are numbers of entries
// (lines naming the same term ignoring case are one).
namespace DomainTexts {

// ---- The save bar and its banner
QString saveButtonLabel(bool hasUnsavedChanges);
// A pending term keeps the button usable even while nothing else changed.
bool saveButtonEnabled(bool hasUnsavedChanges, const QString& newTermInput);
QString savedBanner(qsizetype entryCount);
// Told in the panel's notice when the scene text was edited both here and
// elsewhere while the tab was open, and the text from here was kept.
QString sceneConflictNotice();

// ---- Section summaries
// Section 1: which presets the scene text holds.
QString presetSummary(const QString& sceneText);
// Section 2: the scene text on one line, cut after 22 characters.
QString sceneSummary(const QString& sceneText);
// Section 3.
QString termsSummary(qsizetype entryCount);

// ---- Section 1: presets and their sample packs
// The second line of a preset's card: subtitle and pack size.
QString presetCardCaption(const ScenePrompt::Preset& preset);
QString presetDetailTitle(const ScenePrompt::Preset& preset);
QString collectedCount(qsizetype collected, qsizetype total);
QString importPackLabel(qsizetype missing);
// Shown while a pack has more lines than fit before the toggle.
constexpr qsizetype sampleChipsShownFolded = 14;
QString samplePackToggleLabel(bool showAll, qsizetype total);
// A sample chip's tooltip; `hint` is the line's hint label.
QString sampleChipToolTip(bool added, const QString& hint);
QString sceneSwitchedBanner(const ScenePrompt::Preset& preset);
QString sceneStackedBanner(const ScenePrompt::Preset& preset);
QString packImportedBanner(const ScenePrompt::Preset& preset, qsizetype added);
QString packRemovedBanner(const ScenePrompt::Preset& preset);

// ---- Section 3: the term list editor
QString chipListToggleLabel(bool expanded, qsizetype entryCount);
// The search box stays while a query is typed, also once few entries remain.
bool searchBoxVisible(qsizetype entryCount, const QString& typedQuery);
// The text in place of the chips: for an empty list, or when nothing
// matches; none while chips are shown.
std::optional<QString> listPlaceholder(qsizetype entryCount, qsizetype visibleCount, const QString& typedQuery);
// "← alias/alias" beside a chip's term; empty without aliases.
QString entryAliasCaption(const UserTerms::Entry& entry);
QString entryToolTip(const UserTerms::Entry& entry);

// ---- Import and export
QString importedBanner(qsizetype added, qsizetype total);
QString importFoundNothingBanner();
QString exportedBanner(const QString& fileName);
QString exportFailedBanner(const QString& reason);

} // namespace DomainTexts
