/*
 * Works out which preset is shown, how the grid's cards are marked and how much of a sample pack
 * the draft already holds. Cards mark as selected the preset that selectedPreset() settles on,
 * even when the given id matches none. Terms are compared by key: presenceKeys() makes the draft's
 * set once, and detail() tests the pack's lines against it through presenceKey().
 */
#include "ui/settings/PresetPackView.h"

#include "data/UserTerms.h"
#include "ui/settings/DomainTexts.h"

#include <algorithm>

namespace PresetPackView {

namespace {

bool holds(const QList<Preset>& presets, const QString& id) {
    return std::ranges::any_of(presets, [&](const Preset& p) { return p.id == id; });
}

} // namespace

QString presenceKey(const QString& line) {
    const auto entry = UserTerms::parseLine(line);
    return (entry ? entry->canonical : line).trimmed().toLower();
}

QSet<QString> presenceKeys(const QStringList& draftTerms) {
    QSet<QString> keys;
    for (const UserTerms::Entry& entry : UserTerms::entries(draftTerms)) {
        // Lookups succeed only while id() has the form presenceKey() produces, so the two must
        // change together.
        keys.insert(entry.id());
    }
    return keys;
}

std::optional<Preset> selectedPreset(const QString& selectedID, const QString& sceneText) {
    const QList<Preset>& table = ScenePrompt::presets();
    for (const Preset& preset : table) {
        if (preset.id == selectedID) {
            return preset;
        }
    }
    if (const QList<Preset> active = ScenePrompt::activePresets(sceneText); !active.isEmpty()) {
        return active.constFirst();
    }
    if (!table.isEmpty()) {
        return table.constFirst();
    }
    return std::nullopt;
}

QList<Card> cards(ScenePrompt::Category category, const QString& sceneText, const QString& selectedID) {
    const QList<Preset> active = ScenePrompt::activePresets(sceneText);
    const auto shown = selectedPreset(selectedID, sceneText);
    QList<Card> result;
    for (const Preset& preset : ScenePrompt::presets(category)) {
        result.append({.preset = preset,
                       .active = holds(active, preset.id),
                       .selected = shown && shown->id == preset.id});
    }
    return result;
}

Detail detail(const Preset& preset, const QString& sceneText, const QStringList& draftTerms, bool showAll) {
    const QSet<QString> keys = presenceKeys(draftTerms);
    const auto inDraft = [&](const QString& line) {
        const QString key = presenceKey(line);
        return !key.isEmpty() && keys.contains(key);
    };
    const QString scene = sceneText.trimmed();

    Detail result;
    result.total = preset.sampleTerms.size();
    // Counted over the whole pack, folded or not; two lines with the same term count twice.
    result.collected = std::ranges::count_if(preset.sampleTerms, inDraft);
    // For a scene made of the prompt plus one more sentence, apply is shown and overlay is not;
    // for a blank scene, overlay stays hidden too.
    result.showApply = scene != preset.prompt;
    result.showOverlay = !scene.isEmpty() && !sceneText.contains(preset.prompt);
    result.showToggle = result.total > DomainTexts::sampleChipsShownFolded;

    // first() needs a count within the list, so the folded limit is capped at the pack's size.
    const qsizetype shown = showAll ? result.total : std::min(result.total, DomainTexts::sampleChipsShownFolded);
    for (const QString& line : preset.sampleTerms.first(shown)) {
        const auto entry = UserTerms::parseLine(line);
        SampleChip chip{.line = line, .term = entry ? entry->canonical : line};
        chip.added = inDraft(chip.term);
        chip.hasAliases = entry && !entry->aliases.isEmpty();
        chip.toolTip = DomainTexts::sampleChipToolTip(chip.added, entry ? UserTerms::hintLabel(*entry) : line);
        result.chips.append(chip);
    }
    return result;
}

} // namespace PresetPackView
