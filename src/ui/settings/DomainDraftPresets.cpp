// The domain draft's first section: presets chosen, applied and stacked,
// and their sample packs taken into the term list or out of it.
#include "ui/settings/DomainDraft.h"

#include "data/UserTerms.h"
#include "ui/settings/DomainTexts.h"
#include "ui/settings/TermListEdits.h"

namespace {

// Matches the id exactly and returns a copy of the preset. An unknown id gives nullopt, so the
// overloads below that take an id then change nothing and show no banner.
std::optional<ScenePrompt::Preset> presetWithID(const QString& id) {
    for (const ScenePrompt::Preset& preset : ScenePrompt::presets()) {
        if (preset.id == id) {
            return preset;
        }
    }
    return std::nullopt;
}

} // namespace

void DomainDraft::selectPreset(const QString& id) {
    if (const auto preset = presetWithID(id)) {
        selectPreset(*preset);
    }
}

void DomainDraft::applyPresetScene(const QString& id) {
    if (const auto preset = presetWithID(id)) {
        applyPresetScene(*preset);
    }
}

void DomainDraft::overlayPresetScene(const QString& id) {
    if (const auto preset = presetWithID(id)) {
        overlayPresetScene(*preset);
    }
}

void DomainDraft::importPresetTerms(const QString& id) {
    if (const auto preset = presetWithID(id)) {
        importPresetTerms(*preset);
    }
}

void DomainDraft::removePresetTerms(const QString& id) {
    if (const auto preset = presetWithID(id)) {
        removePresetTerms(*preset);
    }
}

void DomainDraft::selectPreset(const ScenePrompt::Preset& preset) {
    // The selection is recorded first and in every case; only the scene text below depends on what
    // the draft holds.
    setSelectedPresetID(preset.id);
    // The scene follows the cards while it is empty or exactly one preset's
    // prompt; once edited or stacked, a tap only changes the selection.
    const QString scene = draftScene_.trimmed();
    // One active preset is not enough: text added to its prompt leaves it active but breaks the
    // equality, and the edited scene is kept. Blank space around the draft does not count as an
    // edit, since the trimmed text is compared.
    const QList<ScenePrompt::Preset> active = ScenePrompt::activePresets(draftScene_);
    if (scene.isEmpty() || (active.size() == 1 && scene == active.constFirst().prompt)) {
        setSceneText(preset.prompt);
    }
}

void DomainDraft::applyPresetScene(const ScenePrompt::Preset& preset) {
    setSceneText(preset.prompt);
    setBanner(DomainTexts::sceneSwitchedBanner(preset), false, BannerPlace::Presets);
}

void DomainDraft::overlayPresetScene(const ScenePrompt::Preset& preset) {
    setSceneText(ScenePrompt::appending(preset.prompt, draftScene_));
    setBanner(DomainTexts::sceneStackedBanner(preset), false, BannerPlace::Presets);
}

void DomainDraft::importPresetTerms(const ScenePrompt::Preset& preset) {
    // The banner tells how far the entry count grew, not how long the pack is. With 10 entries
    // before and 13 after, it says 3, even for a pack of 5 lines of which 2 name terms already
    // listed.
    const qsizetype before = entryCount();
    setTerms(TermListEdits::appendingLines(draftTerms_, preset.sampleTerms));
    setBanner(DomainTexts::packImportedBanner(preset, entryCount() - before), false,
              BannerPlace::Presets);
}

void DomainDraft::removePresetTerms(const ScenePrompt::Preset& preset) {
    // Entries are matched by id rather than by the text of their line. A sample line that does not
    // parse adds no key and so removes nothing.
    QSet<QString> keys;
    for (const QString& line : preset.sampleTerms) {
        if (const auto entry = UserTerms::parseLine(line)) {
            keys.insert(entry->id());
        }
    }
    // The draft text is parsed into entries, filtered and written out again, so the new text comes
    // from the entries that remain and not from cutting lines out of the old one.
    setTerms(UserTerms::serializedLines(
        TermListEdits::excludeTermEntries(UserTerms::entries(draftTerms_), keys)));
    setBanner(DomainTexts::packRemovedBanner(preset), false, BannerPlace::Presets);
}

void DomainDraft::togglePresetTerm(const QString& line) {
    // A line that does not parse stands for itself as the term. Presence is judged by the term
    // alone, but adding passes on the whole line, so what it holds beside the term goes along.
    const auto entry = UserTerms::parseLine(line);
    const QString term = entry ? entry->canonical : line;
    if (UserTerms::containsTerm(term, draftTerms_)) {
        setTerms(TermListEdits::removingTerm(draftTerms_, term));
    } else {
        setTerms(TermListEdits::appendingLines(draftTerms_, {line}));
    }
}
