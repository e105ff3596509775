#pragma once

#include "data/ScenePrompt.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// What the domain tab's first section shows for a scene text and a draft
// term list: the preset grid's cards and the shown preset's sample pack.
// Derived afresh for every drawing; nothing here is kept.
namespace PresetPackView {

using Preset = ScenePrompt::Preset;

// The key by which a line is looked up among the draft's entries: its
// canonical term (the line itself when it names none), trimmed and
// lower-cased; empty when there is nothing to look up.
QString presenceKey(const QString& line);
// The keys of the draft's entries, for looking up many lines at once.
QSet<QString> presenceKeys(const QStringList& draftTerms);

// The preset shown in the detail area: the one with `selectedID`, else the
// first preset the scene text holds, else the first of the table.
std::optional<Preset> selectedPreset(const QString& selectedID, const QString& sceneText);

struct Card {
    Preset preset;
    bool active = false;   // the scene text holds its prompt
    bool selected = false; // it is the preset shown in the detail area
};
QList<Card> cards(ScenePrompt::Category category, const QString& sceneText, const QString& selectedID);

struct SampleChip {
    QString line; // as written in the pack; the chip's identity
    QString term; // the canonical, or the line when it names none
    bool added = false;
    bool hasAliases = false;
    QString toolTip{};
};

struct Detail {
    qsizetype total = 0;     // lines in the pack
    qsizetype collected = 0; // of them, lines whose term the draft holds
    qsizetype missing() const { return total - collected; }
    bool showApply = false;   // the scene text is not exactly this prompt
    bool showOverlay = false; // a scene text is there and lacks this prompt
    QList<SampleChip> chips;  // the shown lines, in pack order
    bool showToggle = false;  // the pack is longer than the folded list
};
Detail detail(const Preset& preset, const QString& sceneText, const QStringList& draftTerms, bool showAll);

} // namespace PresetPackView
