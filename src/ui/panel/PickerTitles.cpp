#include "ui/panel/PickerTitles.h"

#include "data/ScenePrompt.h"
#include "data/TextGraphemes.h"

#include <algorithm>

namespace PickerTitles {

namespace {

// The chosen device, named only when there is more than one to choose from.
const AudioInputDevice* namedDevice(const QString& uid, const std::vector<AudioInputDevice>& devices) {
    if (devices.size() < 2) {
        return nullptr;
    }
    const auto found =
        std::find_if(devices.begin(), devices.end(), [&uid](const AudioInputDevice& d) { return d.uid == uid; });
    return found == devices.end() ? nullptr : &*found;
}

constexpr qsizetype wholeNameBelow = 8;
constexpr qsizetype cutNameTo = 6;

} // namespace

QString shortDeviceName(const QString& name) {
    QString shorter = name;
    return shorter.replace(QStringLiteral("麦克风"), QStringLiteral("麦"));
}

QString presetShortName(const QString& name) {
    return TextGraphemes::count(name) < wholeNameBelow ? name : TextGraphemes::left(name, cutNameTo) + QStringLiteral("…");
}

QString sourcePillTitle(const AudioSource& source, const std::vector<AudioInputDevice>& devices) {
    switch (source.kind) {
    case AudioSource::Kind::System:
        return QStringLiteral("系统声音");
    case AudioSource::Kind::Microphone:
        if (const AudioInputDevice* device = namedDevice(source.deviceUID, devices)) {
            return QStringLiteral("外部 · ") + shortDeviceName(device->name);
        }
        return QStringLiteral("外部声音");
    case AudioSource::Kind::SystemAndMic:
        if (const AudioInputDevice* device = namedDevice(source.deviceUID, devices)) {
            return QStringLiteral("系统+外部 · ") + shortDeviceName(device->name);
        }
        return QStringLiteral("系统 + 外部声音");
    }
    return {};
}

QString sourceIcon(AudioSource::Kind kind) {
    switch (kind) {
    case AudioSource::Kind::System:
        return QStringLiteral("speaker.wave.2.fill");
    case AudioSource::Kind::Microphone:
        return QStringLiteral("mic.fill");
    case AudioSource::Kind::SystemAndMic:
        return QStringLiteral("person.2.wave.2.fill");
    }
    return {};
}

bool sourceHighlighted(AudioSource::Kind kind) {
    return kind == AudioSource::Kind::SystemAndMic;
}

QString languageTitle(AppStateFields::AudioLanguage language) {
    switch (language) {
    case AppStateFields::AudioLanguage::Auto:
        return QStringLiteral("中英自动");
    case AppStateFields::AudioLanguage::Zh:
        return QStringLiteral("中文");
    case AppStateFields::AudioLanguage::En:
        return QStringLiteral("英文");
    }
    return {};
}

bool sceneIsSet(const QString& scenePrompt, const QStringList& userTerms) {
    return !scenePrompt.isEmpty() || !userTerms.isEmpty();
}

QString sceneIcon(const QString& scenePrompt, const QStringList& userTerms) {
    return sceneIsSet(scenePrompt, userTerms) ? QStringLiteral("sparkles") : QStringLiteral("character.book.closed");
}

QString scenePillTitle(const QString& scenePrompt, const QStringList& userTerms) {
    const QString termCount = QString::number(userTerms.size());
    const QString termsSuffix = userTerms.isEmpty() ? QString() : QStringLiteral("·") + termCount + QStringLiteral("词");
    const QList<ScenePrompt::Preset> presets = ScenePrompt::activePresets(scenePrompt);
    if (!presets.isEmpty()) {
        QString title = presetShortName(presets.first().name);
        if (presets.size() >= 2) {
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
    return QStringLiteral("词库 ") + termCount + QStringLiteral(" 词");
}

} // namespace PickerTitles
