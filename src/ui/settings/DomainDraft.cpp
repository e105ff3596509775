#include "ui/settings/DomainDraft.h"
#include "app/DomainSettings.h"

#include <algorithm>

#include "data/UserTerms.h"
#include "ui/settings/DomainTexts.h"
#include "ui/settings/PresetPackView.h"
#include "ui/settings/StateBoundModel.h"
#include "ui/settings/TermFileImport.h"
#include "ui/settings/TermImportInbox.h"
#include "ui/settings/TermListEdits.h"

namespace {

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
    for (auto changed : {&DomainDraft::sceneTextChanged, &DomainDraft::termsChanged, &DomainDraft::inputsChanged}) {
        connect(this, changed, this, &DomainDraft::saveBarChanged);
    }
    for (auto changed : {&DomainDraft::sceneTextChanged, &DomainDraft::termsChanged, &DomainDraft::selectionChanged,
                         &DomainDraft::layoutChanged}) {
        connect(this, changed, this, &DomainDraft::presetsChanged);
    }
    for (auto changed : {&DomainDraft::termsChanged, &DomainDraft::searchChanged, &DomainDraft::layoutChanged}) {
        connect(this, changed, this, &DomainDraft::entriesChanged);
    }
}

DomainDraft::~DomainDraft() {
    saveDraft(false);
}

void DomainDraft::setState(AppState* state) {
    if (!switchState(state_, state, this)) {
        return;
    }
    if (state_) {
        const DomainSettings* domain = state_->domain();
        for (auto signal :
             {&DomainSettings::scenePromptChanged, &DomainSettings::userTermsChanged}) {
            connect(domain, signal, this, &DomainDraft::followStored);
            connect(domain, signal, this, &DomainDraft::saveBarChanged);
        }
        connect(&TermImportInbox::of(*state_), &TermImportInbox::parked, this,
                &DomainDraft::takeWaitingImport);
    }
    Q_EMIT stateChanged();
    Q_EMIT saveBarChanged();
}

// ---- Fields

void DomainDraft::setSceneText(const QString& text) {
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

void DomainDraft::setLayoutFlag(bool& flag, bool value) {
    if (flag != value) {
        flag = value;
        Q_EMIT layoutChanged();
    }
}

void DomainDraft::setPresetsExpanded(bool open) { setLayoutFlag(presetsExpanded_, open); }
void DomainDraft::setPromptExpanded(bool open) { setLayoutFlag(promptExpanded_, open); }
void DomainDraft::setVocabularyExpanded(bool open) { setLayoutFlag(vocabularyExpanded_, open); }
void DomainDraft::setChipListExpanded(bool open) { setLayoutFlag(chipListExpanded_, open); }
void DomainDraft::setSamplePackShowAll(bool all) { setLayoutFlag(samplePackShowAll_, all); }

void DomainDraft::selectCategory(int index) {
    const QList<ScenePrompt::Category> all = ScenePrompt::allCategories();
    if (index < 0 || index >= all.size() || all[index] == selectedCategory_) {
        return;
    }
    selectedCategory_ = all[index];
    Q_EMIT layoutChanged();
}

// ---- Derived values

bool DomainDraft::hasUnsavedChanges() const {
    const QString storedScene = state_ ? state_->domain()->scenePrompt() : QString();
    const QStringList storedTerms = state_ ? state_->domain()->userTerms() : QStringList();
    if (draftScene_.trimmed() != storedScene) {
        return true;
    }
    return normalized(draftTerms_) != storedTerms;
}

QString DomainDraft::saveButtonLabel() const {
    return DomainTexts::saveButtonLabel(hasUnsavedChanges());
}

bool DomainDraft::saveButtonEnabled() const {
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
        list.append(QVariantMap{{QStringLiteral("index"), int(i)},
                                {QStringLiteral("title"), ScenePrompt::rawValue(all[i])}});
    }
    return list;
}

QVariantList DomainDraft::presetCards() const {
    QVariantList list;
    for (const PresetPackView::Card& card : PresetPackView::cards(selectedCategory_, draftScene_, selectedPresetID_)) {
        list.append(QVariantMap{{QStringLiteral("id"), card.preset.id},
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
    return {{QStringLiteral("id"), preset->id},
            {QStringLiteral("title"), DomainTexts::presetDetailTitle(*preset)},
            {QStringLiteral("countText"), DomainTexts::collectedCount(detail.collected, detail.total)},
            {QStringLiteral("countHighlighted"), detail.collected >= 1},
            {QStringLiteral("showApply"), detail.showApply},
            {QStringLiteral("showOverlay"), detail.showOverlay},
            {QStringLiteral("canImport"), detail.missing() >= 1},
            {QStringLiteral("importLabel"), DomainTexts::importPackLabel(detail.missing())},
            {QStringLiteral("chips"), chips},
            {QStringLiteral("showToggle"), detail.showToggle},
            {QStringLiteral("toggleLabel"), DomainTexts::samplePackToggleLabel(samplePackShowAll_, detail.total)}};
}

QVariantList DomainDraft::visibleEntries() const {
    const QString query = termSearchQuery_.trimmed().toLower();
    QVariantList list;
    for (const UserTerms::Entry& entry : TermListEdits::filterTermEntries(UserTerms::entries(draftTerms_), query)) {
        list.append(QVariantMap{{QStringLiteral("id"), entry.id()},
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
    const qsizetype visible = TermListEdits::filterTermEntries(entries, query).size();
    return DomainTexts::listPlaceholder(entries.size(), visible, termSearchQuery_).value_or(QString());
}

// ---- Loading and saving

void DomainDraft::loadInitialDraft() {
    if (!state_) {
        return;
    }
    baseScene_ = state_->domain()->scenePrompt();
    baseTerms_ = state_->domain()->userTerms();
    setSceneText(baseScene_);
    setTerms(baseTerms_);
    if (const auto active = ScenePrompt::activePresets(baseScene_); !active.isEmpty()) {
        setSelectedPresetID(active.constFirst().id);
    }
    setPresetsExpanded(baseScene_.trimmed().isEmpty());
    setPromptExpanded(false);
    setVocabularyExpanded(true);
    setChipListExpanded(countEntries(baseTerms_) < chipListOpenBelow);
    didLoadInitial_ = true;
    takeWaitingImport();
}

void DomainDraft::followStored() {
    if (!didLoadInitial_ || !state_ || saving_) {
        return;
    }
    const QString storedScene = state_->domain()->scenePrompt();
    if (storedScene != baseScene_) {
        const QString mine = draftScene_.trimmed();
        if (mine == baseScene_) {
            setSceneText(storedScene);
        }
        if (mine == baseScene_ || mine == storedScene) {
            baseScene_ = storedScene;
        }
    }
    const QStringList storedTerms = state_->domain()->userTerms();
    if (storedTerms != baseTerms_) {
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
    if (!didLoadInitial_ || !state_) {
        return;
    }
    commitPendingTermInput();
    followStored();
    if (!hasUnsavedChanges() && !force) {
        return;
    }

    // What is left different from the baseline on both sides was changed
    // here and elsewhere: the term lists are merged, the scene text from here
    // is kept.
    QStringList terms = draftTerms_;
    const bool termsEditedElsewhere = state_->domain()->userTerms() != baseTerms_;
    if (termsEditedElsewhere) {
        terms = TermListEdits::mergeConcurrentEdits(baseTerms_, draftTerms_,
                                                    state_->domain()->userTerms());
    }
    const bool sceneEditedElsewhere = state_->domain()->scenePrompt() != baseScene_;

    saving_ = true;
    const bool saved = state_->domain()->save(draftScene_, terms);
    const QString failure = saved ? QString() : state_->session()->notice().value_or(QString());
    saving_ = false;
    baseScene_ = state_->domain()->scenePrompt();
    baseTerms_ = state_->domain()->userTerms();
    if (termsEditedElsewhere) {
        setTerms(normalized(terms));
    }
    if (sceneEditedElsewhere) {
        state_->session()->showNotice(DomainTexts::sceneConflictNotice());
    }
    // A file that was not written keeps the draft's changes to it unsaved;
    // the banner says which and why, as the panel's notice does.
    setBanner(saved ? DomainTexts::savedBanner(countEntries(terms)) : failure, !saved);
}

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
    setTerms(TermListEdits::removingTerm(draftTerms_, id));
}

int DomainDraft::presetColumns(double width, double minCardWidth) {
    constexpr double spacing = 8;
    if (!(minCardWidth > 0) || !(width > 0)) {
        return 2;
    }
    return std::max(2, int((width + spacing) / (minCardWidth + spacing)));
}
