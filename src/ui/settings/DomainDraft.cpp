/*
 * Keeps an editable copy of the scene text and term lines apart from the stored settings and
 * brings the two together on save. Three versions of each part are in play: the draft, the
 * baseline it started from and what the domain object holds now; comparing them tells an edit made
 * here from one made elsewhere. Field setters signal real changes, and the constructor chains
 * those signals to the derived values, which are computed from the current fields when read. Until
 * loadInitialDraft() has run with a domain bound, following and saving do nothing.
 */
#include "ui/settings/DomainDraft.h"
#include "app/DomainSettings.h"

#include <algorithm>

#include "data/UserTerms.h"
#include "ui/components/PartSlot.h"
#include "ui/settings/DomainTexts.h"
#include "ui/settings/PresetPackView.h"
#include "ui/settings/TermFileImport.h"
#include "ui/settings/TermImportInbox.h"
#include "ui/settings/TermListEdits.h"

namespace {

// Parses the lines and writes them out again. Draft terms go through this before they are compared
// with stored or baseline terms, so that both sides are in serialized form.
QStringList normalized(const QStringList& lines) {
    return UserTerms::serializedLines(UserTerms::entries(lines));
}

qsizetype countEntries(const QStringList& lines) {
    return UserTerms::entries(lines).size();
}

QString initialPresetID() {
    const auto& table = ScenePrompt::presets();
    return table.isEmpty() ? QStringLiteral("ai") : table.constFirst().id;
}

// The lists open with the draft: the chip list only while it is short.
constexpr qsizetype chipListOpenBelow = 25;

} // namespace

DomainDraft::DomainDraft(QObject* parent) : QObject(parent), selectedPresetID_(initialPresetID()) {
    // Derived values follow the fields they are computed from.
    for (auto changed : {&DomainDraft::sceneTextChanged, &DomainDraft::termsChanged,
                         &DomainDraft::inputsChanged}) {
        // The inputs count here because the save button's state also depends on the term still
        // being typed.
        connect(this, changed, this, &DomainDraft::saveBarChanged);
    }
    for (auto changed : {&DomainDraft::sceneTextChanged, &DomainDraft::termsChanged,
                         &DomainDraft::selectionChanged, &DomainDraft::layoutChanged}) {
        // A term change matters to the presets because the detail reports how much of a pack the
        // draft already holds; the layout signal covers the category and the show-all flag.
        connect(this, changed, this, &DomainDraft::presetsChanged);
    }
    for (auto changed :
         {&DomainDraft::termsChanged, &DomainDraft::searchChanged, &DomainDraft::layoutChanged}) {
        // The layout signal is needed for the chip list's toggle label, which depends on whether
        // the list is expanded.
        connect(this, changed, this, &DomainDraft::entriesChanged);
    }
}

DomainDraft::~DomainDraft() {
    // The domain is held by a QPointer, so if it was destroyed first the save finds null and
    // returns at once.
    saveDraft(false);
}

void DomainDraft::setDomain(DomainSettings* domain) {
    if (!rebindPart(this, domain_, domain, [this](DomainSettings* part) {
            for (auto signal :
                 {&DomainSettings::scenePromptChanged, &DomainSettings::userTermsChanged}) {
                // Qt runs slots in the order they were connected, so the draft takes in the stored
                // value before the save bar is told to compare again.
                connect(part, signal, this, &DomainDraft::followStored);
                connect(part, signal, this, &DomainDraft::saveBarChanged);
            }
        })) {
        return;
    }
    Q_EMIT domainChanged();
    // Unsaved changes are judged against the bound domain, so a new domain can alter the answer
    // with no edit to the draft.
    Q_EMIT saveBarChanged();
}

void DomainDraft::setSession(LiveSession* session) {
    // Without this check, setting the same session again would reach the disconnect below and
    // could lose the inbox connection.
    if (session_ == session) {
        return;
    }
    // The inbox is the session's child, not the session: the connection to
    // the one left behind goes by hand.
    if (session_) {
        // This has to come before the rebind, while `session_` still leads to the old inbox.
        disconnect(&TermImportInbox::of(*session_), nullptr, this, nullptr);
    }
    if (rebindPart(this, session_, session, [this](LiveSession* part) {
            connect(&TermImportInbox::of(*part), &TermImportInbox::parked, this,
                    &DomainDraft::takeWaitingImport);
        })) {
        Q_EMIT sessionChanged();
    }
}

void DomainDraft::setDesktop(DesktopLinks* desktop) {
    if (rebindPart(this, desktop_, desktop)) {
        Q_EMIT desktopChanged();
    }
}

// ---- Fields

void DomainDraft::setSceneText(const QString& text) {
    // Signalling real changes alone ends the round trip when a bound text field writes back the
    // value it was just given.
    if (draftScene_ != text) {
        draftScene_ = text;
        Q_EMIT sceneTextChanged();
    }
}

void DomainDraft::setTerms(const QStringList& lines) {
    if (draftTerms_ != lines) {
        draftTerms_ = lines;
        Q_EMIT termsChanged();
    }
}

void DomainDraft::setNewTermInput(const QString& text) {
    if (newTermInput_ != text) {
        newTermInput_ = text;
        Q_EMIT inputsChanged();
    }
}

void DomainDraft::setNewAliasInput(const QString& text) {
    if (newAliasInput_ != text) {
        newAliasInput_ = text;
        Q_EMIT inputsChanged();
    }
}

void DomainDraft::setTermSearchQuery(const QString& text) {
    if (termSearchQuery_ != text) {
        termSearchQuery_ = text;
        Q_EMIT searchChanged();
    }
}

void DomainDraft::setBanner(const QString& text, bool warning, BannerPlace place) {
    // The three banner properties share one signal, so a change to any one of them has to emit it,
    // even when the text stays the same.
    if (statusBanner_ != text || statusBannerIsWarning_ != warning || statusBannerPlace_ != place) {
        statusBanner_ = text;
        statusBannerIsWarning_ = warning;
        statusBannerPlace_ = place;
        Q_EMIT statusBannerChanged();
    }
}

void DomainDraft::setSelectedPresetID(const QString& id) {
    if (selectedPresetID_ != id) {
        selectedPresetID_ = id;
        Q_EMIT selectionChanged();
    }
}

// Takes the member by reference so that the five section setters share one comparison and one
// signal.
void DomainDraft::setLayoutFlag(bool& flag, bool value) {
    if (flag != value) {
        flag = value;
        Q_EMIT layoutChanged();
    }
}

void DomainDraft::setPresetsExpanded(bool open) {
    setLayoutFlag(presetsExpanded_, open);
}
void DomainDraft::setPromptExpanded(bool open) {
    setLayoutFlag(promptExpanded_, open);
}
void DomainDraft::setVocabularyExpanded(bool open) {
    setLayoutFlag(vocabularyExpanded_, open);
}
void DomainDraft::setChipListExpanded(bool open) {
    setLayoutFlag(chipListExpanded_, open);
}
void DomainDraft::setSamplePackShowAll(bool all) {
    setLayoutFlag(samplePackShowAll_, all);
}

void DomainDraft::selectCategory(int index) {
    const QList<ScenePrompt::Category> all = ScenePrompt::allCategories();
    // An index outside the list, such as -1, is ignored, as is the category already selected.
    if (index < 0 || index >= all.size() || all[index] == selectedCategory_) {
        return;
    }
    selectedCategory_ = all[index];
    Q_EMIT layoutChanged();
}

// ---- Derived values

bool DomainDraft::hasUnsavedChanges() const {
    const QString storedScene = domain_ ? domain_->scenePrompt() : QString();
    const QStringList storedTerms = domain_ ? domain_->userTerms() : QStringList();
    if (draftScene_.trimmed() != storedScene) {
        return true;
    }
    return normalized(draftTerms_) != storedTerms;
}

QString DomainDraft::saveButtonLabel() const {
    return DomainTexts::saveButtonLabel(hasUnsavedChanges());
}

bool DomainDraft::saveButtonEnabled() const {
    // The typed term is passed along because saveDraft() commits it before it saves.
    return DomainTexts::saveButtonEnabled(hasUnsavedChanges(), newTermInput_);
}

QString DomainDraft::presetSummary() const {
    return DomainTexts::presetSummary(draftScene_);
}

bool DomainDraft::presetSummaryHighlighted() const {
    return !ScenePrompt::activePresets(draftScene_).isEmpty();
}

QString DomainDraft::sceneSummary() const {
    return DomainTexts::sceneSummary(draftScene_);
}

bool DomainDraft::sceneSummaryHighlighted() const {
    return !draftScene_.trimmed().isEmpty();
}

int DomainDraft::entryCount() const {
    return int(countEntries(draftTerms_));
}

QString DomainDraft::termsSummary() const {
    return DomainTexts::termsSummary(entryCount());
}

QVariantList DomainDraft::categories() {
    QVariantList list;
    const QList<ScenePrompt::Category> all = ScenePrompt::allCategories();
    for (qsizetype i = 0; i < all.size(); ++i) {
        // The index is the position in allCategories(), the same list that selectCategory() looks
        // it up in.
        list.append(QVariantMap{{QStringLiteral("index"), int(i)},
                                {QStringLiteral("title"), ScenePrompt::rawValue(all[i])}});
    }
    return list;
}

QVariantList DomainDraft::presetCards() const {
    QVariantList list;
    for (const PresetPackView::Card& card :
         PresetPackView::cards(selectedCategory_, draftScene_, selectedPresetID_)) {
        list.append(
            QVariantMap{{QStringLiteral("id"), card.preset.id},
                        {QStringLiteral("icon"), card.preset.icon},
                        {QStringLiteral("name"), card.preset.name},
                        {QStringLiteral("caption"), DomainTexts::presetCardCaption(card.preset)},
                        {QStringLiteral("active"), card.active},
                        {QStringLiteral("selected"), card.selected}});
    }
    return list;
}

QVariantMap DomainDraft::presetDetail() const {
    const auto preset = PresetPackView::selectedPreset(selectedPresetID_, draftScene_);
    // QML receives an empty map when there is no preset to show, so its keys may be absent.
    if (!preset) {
        return {};
    }
    const PresetPackView::Detail detail =
        PresetPackView::detail(*preset, draftScene_, draftTerms_, samplePackShowAll_);
    QVariantList chips;
    for (const PresetPackView::SampleChip& chip : detail.chips) {
        chips.append(QVariantMap{{QStringLiteral("line"), chip.line},
                                 {QStringLiteral("term"), chip.term},
                                 {QStringLiteral("added"), chip.added},
                                 {QStringLiteral("hasAliases"), chip.hasAliases},
                                 {QStringLiteral("toolTip"), chip.toolTip}});
    }
    return {
        {QStringLiteral("id"), preset->id},
        {QStringLiteral("title"), DomainTexts::presetDetailTitle(*preset)},
        {QStringLiteral("countText"), DomainTexts::collectedCount(detail.collected, detail.total)},
        {QStringLiteral("countHighlighted"), detail.collected >= 1},
        {QStringLiteral("showApply"), detail.showApply},
        {QStringLiteral("showOverlay"), detail.showOverlay},
        {QStringLiteral("canImport"), detail.missing() >= 1},
        {QStringLiteral("importLabel"), DomainTexts::importPackLabel(detail.missing())},
        {QStringLiteral("chips"), chips},
        {QStringLiteral("showToggle"), detail.showToggle},
        {QStringLiteral("toggleLabel"),
         DomainTexts::samplePackToggleLabel(samplePackShowAll_, detail.total)}};
}

QVariantList DomainDraft::visibleEntries() const {
    // The query is trimmed and lower-cased here, so the filter receives "qt" for a typed " Qt ".
    const QString query = termSearchQuery_.trimmed().toLower();
    QVariantList list;
    for (const UserTerms::Entry& entry :
         TermListEdits::filterTermEntries(UserTerms::entries(draftTerms_), query)) {
        list.append(
            QVariantMap{{QStringLiteral("id"), entry.id()},
                        {QStringLiteral("canonical"), entry.canonical},
                        {QStringLiteral("aliasCaption"), DomainTexts::entryAliasCaption(entry)},
                        {QStringLiteral("toolTip"), DomainTexts::entryToolTip(entry)}});
    }
    return list;
}

QString DomainDraft::chipListToggleLabel() const {
    return DomainTexts::chipListToggleLabel(chipListExpanded_, entryCount());
}

bool DomainDraft::searchBoxVisible() const {
    return DomainTexts::searchBoxVisible(entryCount(), termSearchQuery_);
}

QString DomainDraft::listPlaceholder() const {
    const QList<UserTerms::Entry> entries = UserTerms::entries(draftTerms_);
    const QString query = termSearchQuery_.trimmed().toLower();
    // Uses the same query form and filter as visibleEntries(), so the count agrees with the list
    // on screen.
    const qsizetype visible = TermListEdits::filterTermEntries(entries, query).size();
    // No placeholder becomes an empty string, since the property is a plain QString.
    return DomainTexts::listPlaceholder(entries.size(), visible, termSearchQuery_)
        .value_or(QString());
}

// ---- Loading and saving

void DomainDraft::loadInitialDraft() {
    if (!domain_) {
        return;
    }
    // The baseline is set together with the draft, so a freshly loaded draft counts as unedited.
    // Text already in the draft is replaced without being saved.
    baseScene_ = domain_->scenePrompt();
    baseTerms_ = domain_->userTerms();
    setSceneText(baseScene_);
    setTerms(baseTerms_);
    // With no active preset in the stored scene, the earlier selection stays.
    if (const auto active = ScenePrompt::activePresets(baseScene_); !active.isEmpty()) {
        setSelectedPresetID(active.constFirst().id);
    }
    // The presets open when there is no scene text yet, and fold away once there is some.
    setPresetsExpanded(baseScene_.trimmed().isEmpty());
    setPromptExpanded(false);
    setVocabularyExpanded(true);
    // Counts parsed entries, not raw lines: 24 entries open the list, 25 leave it closed.
    setChipListExpanded(countEntries(baseTerms_) < chipListOpenBelow);
    // Set before the waiting import is taken, because that import is meant for a loaded draft.
    didLoadInitial_ = true;
    takeWaitingImport();
}

// Handles each part on its own. Say the baseline is "A" and the store moves to "B": a draft still
// at "A" becomes "B" and the baseline follows; a draft already at "B" moves just the baseline; a
// draft at "C" leaves both alone, so the next save can see that the two sides diverged.
void DomainDraft::followStored() {
    if (!didLoadInitial_ || !domain_ || saving_) {
        return;
    }
    const QString storedScene = domain_->scenePrompt();
    if (storedScene != baseScene_) {
        const QString mine = draftScene_.trimmed();
        if (mine == baseScene_) {
            setSceneText(storedScene);
        }
        // `mine` was copied before the draft was replaced, so the first test still holds after
        // setSceneText() has run.
        if (mine == baseScene_ || mine == storedScene) {
            baseScene_ = storedScene;
        }
    }
    const QStringList storedTerms = domain_->userTerms();
    if (storedTerms != baseTerms_) {
        // Terms follow the same three cases as the scene, with the draft normalized for the
        // comparison while the stored lines are taken in as they are.
        const QStringList mine = normalized(draftTerms_);
        if (mine == baseTerms_) {
            setTerms(storedTerms);
        }
        if (mine == baseTerms_ || mine == storedTerms) {
            baseTerms_ = storedTerms;
        }
    }
}

void DomainDraft::saveDraft(bool force) {
    if (!didLoadInitial_ || !domain_) {
        return;
    }
    // Comes before the check for changes; otherwise a term typed but not yet added would be lost
    // when the tab is left.
    commitPendingTermInput();
    // Brings untouched parts up to date first, so they are not written back with old values or
    // mistaken for conflicts below.
    followStored();
    // With `force` an unchanged draft is still saved, and the banner reports the result.
    if (!hasUnsavedChanges() && !force) {
        return;
    }

    // What is left different from the baseline on both sides was changed
    // here and elsewhere: the term lists are merged, the scene text from here
    // is kept.
    QStringList terms = draftTerms_;
    const bool termsEditedElsewhere = domain_->userTerms() != baseTerms_;
    if (termsEditedElsewhere) {
        // The merge needs all three versions: the common baseline, the lines from here and the
        // lines stored elsewhere.
        terms = TermListEdits::mergeConcurrentEdits(baseTerms_, draftTerms_, domain_->userTerms());
    }
    const bool sceneEditedElsewhere = domain_->scenePrompt() != baseScene_;

    // Keeps followStored() out while the domain reports its own changes, since the baseline is
    // stale until it is read again below.
    saving_ = true;
    const bool saved = domain_->save(draftScene_, terms);
    // The settings tell why a file was not written in the notice band.
    const QString failure = saved || !session_ ? QString() : session_->notice().value_or(QString());
    saving_ = false;
    // Read back from the domain rather than copied from the draft, so that after a failed save the
    // baseline is what the domain really holds.
    baseScene_ = domain_->scenePrompt();
    baseTerms_ = domain_->userTerms();
    // The draft is replaced just when a merge took place; otherwise the user's lines stay as they
    // were typed.
    if (termsEditedElsewhere) {
        setTerms(normalized(terms));
    }
    // Shown after `failure` was read, so this notice cannot be taken for the reason a save failed.
    if (sceneEditedElsewhere && session_) {
        session_->showNotice(DomainTexts::sceneConflictNotice());
    }
    // A file that was not written keeps the draft's changes to it unsaved;
    // the banner says which and why, as the panel's notice does.
    setBanner(saved ? DomainTexts::savedBanner(countEntries(terms)) : failure, !saved);
}

// Builds the new list from both inputs before either is cleared. Terms and clearing are separate
// results, so the inputs can be emptied without the list changing, or kept as they are.
void DomainDraft::commitPendingTermInput() {
    const TermListEdits::InputCommit commit =
        TermListEdits::commitTermInput(draftTerms_, newTermInput_, newAliasInput_);
    if (commit.terms) {
        setTerms(*commit.terms);
    }
    if (commit.clearInputs) {
        setNewTermInput(QString());
        setNewAliasInput(QString());
    }
}

// ---- Section 3

void DomainDraft::loadEntryIntoInputs(const QString& id) {
    const QList<UserTerms::Entry> entries = UserTerms::entries(draftTerms_);
    if (const auto at = TermListEdits::indexOfTermEntry(entries, id)) {
        setNewTermInput(entries[*at].canonical);
        setNewAliasInput(entries[*at].aliases.join(QStringLiteral(", ")));
    }
}

void DomainDraft::removeDraftTerm(const QString& id) {
    // Goes through setTerms(), so a removal that changes nothing sends no signal.
    setTerms(TermListEdits::removingTerm(draftTerms_, id));
}

int DomainDraft::presetColumns(double width, double minCardWidth) {
    constexpr double spacing = 8;
    // Written as negated comparisons so that NaN is caught along with zero and negative sizes.
    if (!(minCardWidth > 0) || !(width > 0)) {
        return 2;
    }
    // A row of n cards has n - 1 gaps, so one spacing is added to the width before dividing. For
    // width 400 and minimum 120 this is 408 / 128, cut to 3 columns, which need 376. Width 200
    // gives 1, raised to 2, and the cards then fall below the minimum width.
    return std::max(2, int((width + spacing) / (minCardWidth + spacing)));
}
