/*
 * Builds the pill texts and icons from the current choices, without keeping anything between
 * calls. Source and language wording comes from the FieldTables rows, while the scene title is
 * assembled from the presets recognised in the prompt and the number of user terms. The short
 * variants reuse the same rows and the full scene title, so both forms stay in step.
 */
#include "ui/panel/PickerTitles.h"

#include "app/FieldTables.h"
#include "data/ScenePrompt.h"
#include "data/TextGraphemes.h"

#include <algorithm>

namespace PickerTitles {

namespace {

// The chosen device, named only when there is more than one to choose from.
const AudioInputDevice* namedDevice(const QString& uid,
                                    const std::vector<AudioInputDevice>& devices) {
    // With a single device its name would tell the user nothing.
    if (devices.size() < 2) {
        return nullptr;
    }
    const auto found = std::find_if(devices.begin(), devices.end(),
                                    [&uid](const AudioInputDevice& d) { return d.uid == uid; });
    // Points into the caller's vector, so it is valid only while that is unchanged. An unknown uid
    // gives null, and the plain label is shown.
    return found == devices.end() ? nullptr : &*found;
}

// Cutting starts at 8, not 7: six characters and the ellipsis already take seven places, so a cut
// seven-character name would save nothing.
constexpr qsizetype wholeNameBelow = 8;
constexpr qsizetype cutNameTo = 6;

} // namespace

QString shortDeviceName(const QString& name) {
    // replace edits in place, hence the copy.
    QString shorter = name;
    return shorter.replace(QStringLiteral("麦克风"), QStringLiteral("麦"));
}

QString presetShortName(const QString& name) {
    // Counted in graphemes, as the cut is, so both agree on names with combined characters.
    return TextGraphemes::count(name) < wholeNameBelow
               ? name
               : TextGraphemes::left(name, cutNameTo) + QStringLiteral("…");
}

QString sourcePillTitle(const AudioSource& source, const std::vector<AudioInputDevice>& devices) {
    const FieldTables::SourceRow& row = FieldTables::rowOf(FieldTables::sourceKinds, source.kind);
    if (source.includesMicrophone()) {
        if (const AudioInputDevice* device = namedDevice(source.deviceUID, devices)) {
            return QString::fromUtf8(row.deviceLead) + shortDeviceName(device->name);
        }
    }
    return QString::fromUtf8(row.label);
}

QString sourcePillShortTitle(const AudioSource& source) {
    const FieldTables::SourceRow& row = FieldTables::rowOf(FieldTables::sourceKinds, source.kind);
    // Only this kind uses its device lead without the separator; the others have a label short
    // enough to stand alone.
    if (source.kind == AudioSource::Kind::SystemAndMic) {
        return QString::fromUtf8(row.deviceLead).remove(QStringLiteral(" · "));
    }
    return QString::fromUtf8(row.label);
}

QString sourceIcon(AudioSource::Kind kind) {
    return QString::fromLatin1(FieldTables::rowOf(FieldTables::sourceKinds, kind).icon);
}

bool sourceHighlighted(AudioSource::Kind kind) {
    return kind == AudioSource::Kind::SystemAndMic;
}

QString languageTitle(StateEnums::AudioLanguage language) {
    return FieldTables::labelOf(FieldTables::audioLanguages, language);
}

bool sceneIsSet(const QString& scenePrompt, const QStringList& userTerms) {
    return !scenePrompt.isEmpty() || !userTerms.isEmpty();
}

QString sceneIcon(const QString& scenePrompt, const QStringList& userTerms) {
    return sceneIsSet(scenePrompt, userTerms) ? QStringLiteral("sparkles")
                                              : QStringLiteral("character.book.closed");
}

QString scenePillTitle(const QString& scenePrompt, const QStringList& userTerms) {
    const QString termCount = QString::number(userTerms.size());
    const QString termsSuffix =
        userTerms.isEmpty() ? QString() : QStringLiteral("·") + termCount + QStringLiteral("词");
    // Presets take precedence over the custom-scene wording, which is left for a prompt that
    // matches none of them.
    const QList<ScenePrompt::Preset> presets = ScenePrompt::activePresets(scenePrompt);
    if (!presets.isEmpty()) {
        QString title = presetShortName(presets.first().name);
        if (presets.size() >= 2) {
            // The first preset is named and the rest counted: two presets and three terms give the
            // first name followed by "+1·3词".
            title += QStringLiteral("+") + QString::number(presets.size() - 1);
        }
        return title + termsSuffix;
    }
    if (!scenePrompt.isEmpty()) {
        return QStringLiteral("自定义场景") + termsSuffix;
    }
    if (userTerms.isEmpty()) {
        return QStringLiteral("行业与词库");
    }
    // Only terms are set here, so the count is the title itself rather than a suffix.
    return QStringLiteral("词库 ") + termCount + QStringLiteral(" 词");
}

QString scenePillName(const QString& title) {
    const QString pill = QStringLiteral("行业与词库");
    return title.isEmpty() || title == pill ? pill : pill + QStringLiteral("：") + title;
}

QString scenePillShortTitle(const QString& scenePrompt, const QStringList& userTerms) {
    if (!scenePrompt.isEmpty()) {
        // Passing no terms drops the suffix; the prompt is not empty, so the terms-only titles
        // cannot come back.
        return scenePillTitle(scenePrompt, {});
    }
    if (userTerms.isEmpty()) {
        return QStringLiteral("词库");
    }
    return QString::number(userTerms.size()) + QStringLiteral(" 词");
}

} // namespace PickerTitles
