#pragma once

#include "app/DesktopLinks.h"
#include "app/DomainSettings.h"
#include "app/LiveSession.h"
#include "data/ScenePrompt.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace TermFileImport {
struct Outcome;
}

// The domain tab's draft of the scene text and the term list, with the two
// term inputs, the search text, the open sections and the result banner.
// The tab never edits the stored settings in place: the draft is loaded
// when the tab is shown and written back as a whole on the save button, when
// the tab is left and before the term file is opened elsewhere.
//
// The stored files may change while the tab is open (the periodic reload
// takes in edits made in another program; the panel adds terms). The draft
// keeps the stored values it was loaded from as its baseline: a part the
// user has not changed follows the stored value, and a save puts the user's
// changes on top of the changes made elsewhere instead of writing the old
// draft over them.
//
// QML reads the derived values as properties; every rule lives here.
class DomainDraft : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The stored scene and terms; the notice band that reports a failed
    // save or an import that waits; the opener of the term file.
    Q_PROPERTY(DomainSettings* domain READ domain WRITE setDomain NOTIFY domainChanged)
    Q_PROPERTY(LiveSession* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(DesktopLinks* desktop READ desktop WRITE setDesktop NOTIFY desktopChanged)
    // The draft and its inputs.
    Q_PROPERTY(QString sceneText READ sceneText WRITE setSceneText NOTIFY sceneTextChanged)
    Q_PROPERTY(QStringList terms READ terms NOTIFY termsChanged)
    Q_PROPERTY(QString newTermInput READ newTermInput WRITE setNewTermInput NOTIFY inputsChanged)
    Q_PROPERTY(QString newAliasInput READ newAliasInput WRITE setNewAliasInput NOTIFY inputsChanged)
    Q_PROPERTY(
        QString termSearchQuery READ termSearchQuery WRITE setTermSearchQuery NOTIFY searchChanged)
    Q_PROPERTY(QString statusBanner READ statusBanner NOTIFY statusBannerChanged)
    // The banner tells of something that did not happen (a save, an export,
    // files that could not be read), and is shown as a warning.
    Q_PROPERTY(bool statusBannerIsWarning READ statusBannerIsWarning NOTIFY statusBannerChanged)
    // Where the banner shows: beside the controls whose action it reports.
    Q_PROPERTY(BannerPlace statusBannerPlace READ statusBannerPlace NOTIFY statusBannerChanged)
    Q_PROPERTY(bool importing READ importing NOTIFY importingChanged)
    // Which parts are open, and what section 1 shows.
    Q_PROPERTY(
        bool presetsExpanded READ presetsExpanded WRITE setPresetsExpanded NOTIFY layoutChanged)
    Q_PROPERTY(bool promptExpanded READ promptExpanded WRITE setPromptExpanded NOTIFY layoutChanged)
    Q_PROPERTY(bool vocabularyExpanded READ vocabularyExpanded WRITE setVocabularyExpanded NOTIFY
                   layoutChanged)
    Q_PROPERTY(
        bool chipListExpanded READ chipListExpanded WRITE setChipListExpanded NOTIFY layoutChanged)
    Q_PROPERTY(bool samplePackShowAll READ samplePackShowAll WRITE setSamplePackShowAll NOTIFY
                   layoutChanged)
    Q_PROPERTY(
        int selectedCategory READ selectedCategoryIndex WRITE selectCategory NOTIFY layoutChanged)
    Q_PROPERTY(QString selectedPresetID READ selectedPresetID NOTIFY selectionChanged)
    // The save bar.
    Q_PROPERTY(bool hasUnsavedChanges READ hasUnsavedChanges NOTIFY saveBarChanged)
    Q_PROPERTY(QString saveButtonLabel READ saveButtonLabel NOTIFY saveBarChanged)
    Q_PROPERTY(bool saveButtonEnabled READ saveButtonEnabled NOTIFY saveBarChanged)
    // Section headers.
    Q_PROPERTY(QString presetSummary READ presetSummary NOTIFY sceneTextChanged)
    Q_PROPERTY(bool presetSummaryHighlighted READ presetSummaryHighlighted NOTIFY sceneTextChanged)
    Q_PROPERTY(QString sceneSummary READ sceneSummary NOTIFY sceneTextChanged)
    Q_PROPERTY(bool sceneSummaryHighlighted READ sceneSummaryHighlighted NOTIFY sceneTextChanged)
    Q_PROPERTY(int entryCount READ entryCount NOTIFY termsChanged)
    Q_PROPERTY(QString termsSummary READ termsSummary NOTIFY termsChanged)
    // Section 1: [{index, title}], [{id, icon, name, caption, active,
    // selected}], and the shown preset (empty when there is none).
    Q_PROPERTY(QVariantList categories READ categories CONSTANT)
    Q_PROPERTY(QVariantList presetCards READ presetCards NOTIFY presetsChanged)
    Q_PROPERTY(QVariantMap presetDetail READ presetDetail NOTIFY presetsChanged)
    // Section 2.
    Q_PROPERTY(bool clearSceneVisible READ clearSceneVisible NOTIFY sceneTextChanged)
    // Section 3: [{id, canonical, aliasCaption, toolTip}].
    Q_PROPERTY(QVariantList visibleEntries READ visibleEntries NOTIFY entriesChanged)
    Q_PROPERTY(QString chipListToggleLabel READ chipListToggleLabel NOTIFY entriesChanged)
    Q_PROPERTY(bool searchBoxVisible READ searchBoxVisible NOTIFY entriesChanged)
    Q_PROPERTY(QString listPlaceholder READ listPlaceholder NOTIFY entriesChanged)
    Q_PROPERTY(bool addEnabled READ addEnabled NOTIFY inputsChanged)
    Q_PROPERTY(bool exportEnabled READ exportEnabled NOTIFY termsChanged)
    Q_PROPERTY(bool clearTermsVisible READ clearTermsVisible NOTIFY termsChanged)
    // Where the export dialog proposes to write: the documents folder.
    Q_PROPERTY(QUrl proposedExportFile READ proposedExportFile CONSTANT)

public:
    explicit DomainDraft(QObject* parent = nullptr);
    // Leaving the tab destroys it; that is when the draft is saved.
    ~DomainDraft() override;

    DomainSettings* domain() const { return domain_; }
    void setDomain(DomainSettings* domain);
    Q_SIGNAL void domainChanged();
    LiveSession* session() const { return session_; }
    void setSession(LiveSession* session);
    Q_SIGNAL void sessionChanged();
    DesktopLinks* desktop() const { return desktop_; }
    void setDesktop(DesktopLinks* desktop);
    Q_SIGNAL void desktopChanged();

    const QString& sceneText() const { return draftScene_; }
    void setSceneText(const QString& text);
    const QStringList& terms() const { return draftTerms_; }
    void setTerms(const QStringList& lines);
    const QString& newTermInput() const { return newTermInput_; }
    void setNewTermInput(const QString& text);
    const QString& newAliasInput() const { return newAliasInput_; }
    void setNewAliasInput(const QString& text);
    const QString& termSearchQuery() const { return termSearchQuery_; }
    void setTermSearchQuery(const QString& text);
    // The save bar at the top, the presets' section, the term list's file
    // actions.
    enum class BannerPlace { SaveBar, Presets, TermFiles };
    Q_ENUM(BannerPlace)

    const QString& statusBanner() const { return statusBanner_; }
    bool statusBannerIsWarning() const { return statusBannerIsWarning_; }
    BannerPlace statusBannerPlace() const { return statusBannerPlace_; }
    bool importing() const { return importsRunning_ > 0; }
    bool didLoadInitial() const { return didLoadInitial_; }

    bool presetsExpanded() const { return presetsExpanded_; }
    void setPresetsExpanded(bool open);
    bool promptExpanded() const { return promptExpanded_; }
    void setPromptExpanded(bool open);
    bool vocabularyExpanded() const { return vocabularyExpanded_; }
    void setVocabularyExpanded(bool open);
    bool chipListExpanded() const { return chipListExpanded_; }
    void setChipListExpanded(bool open);
    bool samplePackShowAll() const { return samplePackShowAll_; }
    void setSamplePackShowAll(bool all);
    ScenePrompt::Category selectedCategory() const { return selectedCategory_; }
    int selectedCategoryIndex() const { return int(selectedCategory_); }
    Q_INVOKABLE void selectCategory(int index);

    // The preset grid's columns for the width it is given: two at least,
    // more while each card keeps `minCardWidth`. The grid is as tall as its
    // cards: the tab scrolls, so no card's subtitle is cut by a scroll area
    // of its own.
    Q_INVOKABLE static int presetColumns(double width, double minCardWidth);
    const QString& selectedPresetID() const { return selectedPresetID_; }

    bool hasUnsavedChanges() const;
    QString saveButtonLabel() const;
    bool saveButtonEnabled() const;
    QString presetSummary() const;
    bool presetSummaryHighlighted() const;
    QString sceneSummary() const;
    bool sceneSummaryHighlighted() const;
    int entryCount() const;
    QString termsSummary() const;
    static QVariantList categories();
    QVariantList presetCards() const;
    QVariantMap presetDetail() const;
    bool clearSceneVisible() const { return !draftScene_.isEmpty(); }
    QVariantList visibleEntries() const;
    QString chipListToggleLabel() const;
    bool searchBoxVisible() const;
    QString listPlaceholder() const;
    bool addEnabled() const { return !newTermInput_.trimmed().isEmpty(); }
    bool exportEnabled() const { return entryCount() > 0; }
    bool clearTermsVisible() const { return !draftTerms_.isEmpty(); }
    static QUrl proposedExportFile();

    // ---- The draft's life
    // Run whenever the tab is shown.
    Q_INVOKABLE void loadInitialDraft();
    // The save button forces; leaving the tab and opening the term file do
    // not, and save only when the draft differs from what is stored.
    Q_INVOKABLE void saveDraft(bool force);
    Q_INVOKABLE void commitPendingTermInput();

    // ---- Section 1 (presets by id; an unknown id does nothing)
    Q_INVOKABLE void selectPreset(const QString& id);
    Q_INVOKABLE void applyPresetScene(const QString& id);
    Q_INVOKABLE void overlayPresetScene(const QString& id);
    Q_INVOKABLE void importPresetTerms(const QString& id);
    Q_INVOKABLE void removePresetTerms(const QString& id);
    // One line of a pack, exactly as the pack writes it.
    Q_INVOKABLE void togglePresetTerm(const QString& line);
    Q_INVOKABLE void toggleSamplePackShowAll() { setSamplePackShowAll(!samplePackShowAll_); }
    void selectPreset(const ScenePrompt::Preset& preset);
    void applyPresetScene(const ScenePrompt::Preset& preset);
    void overlayPresetScene(const ScenePrompt::Preset& preset);
    void importPresetTerms(const ScenePrompt::Preset& preset);
    void removePresetTerms(const ScenePrompt::Preset& preset);

    // ---- Section 2
    Q_INVOKABLE void clearDraftScene() { setSceneText(QString()); }

    // ---- Section 3 (entries by their id, the lower-cased canonical)
    Q_INVOKABLE void clearDraftTerms() { setTerms({}); }
    Q_INVOKABLE void loadEntryIntoInputs(const QString& id);
    Q_INVOKABLE void removeDraftTerm(const QString& id);
    // Reads the chosen files on a worker and merges their terms into the
    // draft when they are read; `importing` holds meanwhile. Files read
    // after the draft is gone wait for the next one (TermImportInbox).
    Q_INVOKABLE void importTermFiles(const QList<QUrl>& files);
    Q_INVOKABLE void exportTermFile(const QUrl& file);
    // Saves (without force), then opens the stored term file in the
    // desktop's editor for it.
    Q_INVOKABLE void openTermsFile();

    Q_SIGNAL void sceneTextChanged();
    Q_SIGNAL void termsChanged();
    Q_SIGNAL void inputsChanged();
    Q_SIGNAL void searchChanged();
    Q_SIGNAL void statusBannerChanged();
    Q_SIGNAL void importingChanged();
    Q_SIGNAL void layoutChanged();
    Q_SIGNAL void selectionChanged();
    Q_SIGNAL void saveBarChanged();
    Q_SIGNAL void presetsChanged();
    Q_SIGNAL void entriesChanged();

private:
    void setBanner(const QString& text, bool warning = false,
                   BannerPlace place = BannerPlace::SaveBar);
    void setLayoutFlag(bool& flag, bool value);
    void setSelectedPresetID(const QString& id);
    // Takes in a stored value that changed while the user left that part
    // of the draft alone.
    void followStored();
    // Merges read term files into the draft and reports them in the banner.
    void mergeImport(const TermFileImport::Outcome& outcome);
    // Takes an import that finished after the tab that asked for it was
    // left (TermImportInbox), once this draft is loaded.
    void takeWaitingImport();

    QPointer<DomainSettings> domain_;
    QPointer<LiveSession> session_;
    QPointer<DesktopLinks> desktop_;
    bool presetsExpanded_ = true;
    bool promptExpanded_ = false;
    bool vocabularyExpanded_ = true;
    bool chipListExpanded_ = false;
    bool samplePackShowAll_ = false;
    ScenePrompt::Category selectedCategory_ = ScenePrompt::Category::all;
    QString selectedPresetID_;
    QString draftScene_;
    QStringList draftTerms_;
    QString newTermInput_;
    QString newAliasInput_;
    QString termSearchQuery_;
    QString statusBanner_;
    bool statusBannerIsWarning_ = false;
    BannerPlace statusBannerPlace_ = BannerPlace::SaveBar;
    bool didLoadInitial_ = false;
    // The stored scene text and term lines the draft started from, moved on
    // by every save and by every stored change the draft took in.
    QString baseScene_;
    QStringList baseTerms_;
    bool saving_ = false;
    int importsRunning_ = 0;
};
