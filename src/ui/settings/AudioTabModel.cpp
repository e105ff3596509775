#include "ui/settings/AudioTabModel.h"
#include "app/AudioCapture.h"

#include "app/FieldTables.h"
#include "app/MainThreadPost.h"

#include <QVariantMap>

namespace {

using CaptureMode = AudioTabModel::CaptureMode;

struct CaptureCard {
    CaptureMode mode;
    AudioSource::Kind kind; // its icon and title are the source's
    const char* caption;    // UTF-8, two lines
};

// In the order the cards stand in their row.
constexpr CaptureCard captureCardTable[] = {
    {CaptureMode::SystemOnly, AudioSource::Kind::System, "网课、视频、播客等\n仅采集电脑播放的声音"},
    {CaptureMode::MicOnly, AudioSource::Kind::Microphone, "个人口述、线下会议\n仅采集麦克风输入声音"},
    {CaptureMode::DualMeeting, AudioSource::Kind::SystemAndMic, "线上语音与视频会议\n自动区分「我」与「对方」"},
};

} // namespace

AudioTabModel::AudioTabModel(QObject* parent)
    : StateBoundModel({&LiveSession::sourceChanged}, parent) {
    microphoneMenu_ = choiceMenu(
        [](const AppState& state) {
            return microphoneMenuRows(state.session()->source(), state.audioCapture()->inputDevices());
        },
        [this](const QString& uid) { selectMicrophone(uid); });
}

void AudioTabModel::followMore(AppState& state) {
    connect(state.audioCapture(), &AudioCapture::inputDevicesChanged, this,
            &AudioTabModel::changed);
}

QVariantList AudioTabModel::captureCards() {
    QVariantList cards;
    for (const CaptureCard& card : captureCardTable) {
        const FieldTables::SourceRow& source =
            FieldTables::rowOf(FieldTables::sourceKinds, card.kind);
        cards.push_back(QVariantMap{
            {QStringLiteral("mode"), int(card.mode)},
            {QStringLiteral("icon"), QString::fromLatin1(source.icon)},
            {QStringLiteral("title"), QString::fromUtf8(source.label)},
            {QStringLiteral("caption"), QString::fromUtf8(card.caption)},
        });
    }
    return cards;
}

QVariantList AudioTabModel::languageOptions() {
    QVariantList options;
    for (const auto& option : FieldTables::audioLanguages) {
        options.push_back(QVariantMap{
            {QStringLiteral("language"), int(option.value)},
            {QStringLiteral("title"), QString::fromUtf8(option.label)},
        });
    }
    return options;
}

CaptureMode AudioTabModel::captureMode() const {
    return state_ ? captureModeFor(state_->session()->source()) : CaptureMode::SystemOnly;
}

bool AudioTabModel::showsMicrophoneArea() const {
    return state_ && state_->session()->source().includesMicrophone();
}

bool AudioTabModel::showsHeadphonesNote() const {
    return state_ && state_->session()->source().kind == AudioSource::Kind::SystemAndMic;
}

bool AudioTabModel::hasInputDevices() const {
    return state_ && !state_->audioCapture()->inputDevices().empty();
}

QString AudioTabModel::microphoneTitle() const {
    return state_ ? microphoneTitle(state_->session()->source(), state_->audioCapture()->inputDevices())
                  : QString();
}

QFuture<void> AudioTabModel::selectCaptureMode(CaptureMode mode) {
    if (!state_) {
        return QtFuture::makeReadyFuture();
    }
    if (mode == CaptureMode::SystemOnly) {
        state_->setSource(AudioSource::system());
        return QtFuture::makeReadyFuture();
    }
    const auto sourceFor = [mode](const AudioInputDevice& device) {
        return mode == CaptureMode::DualMeeting ? AudioSource::systemAndMic(device.uid)
                                                : AudioSource::microphone(device.uid);
    };
    if (const auto device =
            deviceForMicrophoneMode(state_->session()->source(), state_->audioCapture()->inputDevices())) {
        state_->setSource(sourceFor(*device));
        return QtFuture::makeReadyFuture();
    }
    // The sound server answers on a worker; the tab may be gone by then
    // (QFuture::then with the tab as context asserts when it is).
    return continueOnMainThread(
        this, state_->audioCapture()->refreshInputDevices(), [this, sourceFor] {
            if (state_ && !state_->audioCapture()->inputDevices().empty()) {
                state_->setSource(sourceFor(state_->audioCapture()->inputDevices().front()));
            }
        });
}

void AudioTabModel::selectMicrophone(const QString& uid) {
    if (!state_) {
        return;
    }
    state_->setSource(state_->session()->source().kind == AudioSource::Kind::SystemAndMic ? AudioSource::systemAndMic(uid)
                                                                              : AudioSource::microphone(uid));
}

void AudioTabModel::refreshDevices() {
    if (state_) {
        (void)state_->audioCapture()->refreshInputDevices();
    }
}

void AudioTabModel::selectLanguage(AppState::AudioLanguage language) {
    if (state_) {
        state_->setLanguage(language);
    }
}

CaptureMode AudioTabModel::captureModeFor(const AudioSource& source) {
    for (const CaptureCard& card : captureCardTable) {
        if (card.kind == source.kind) {
            return card.mode;
        }
    }
    return CaptureMode::SystemOnly;
}

QString AudioTabModel::currentMicrophoneUID(const AudioSource& source,
                                            const std::vector<AudioInputDevice>& devices) {
    if (source.includesMicrophone()) {
        return source.deviceUID;
    }
    return devices.empty() ? QString() : devices.front().uid;
}

std::optional<AudioInputDevice> AudioTabModel::deviceForMicrophoneMode(const AudioSource& source,
                                                                      const std::vector<AudioInputDevice>& devices) {
    const QString uid = currentMicrophoneUID(source, devices);
    for (const AudioInputDevice& device : devices) {
        if (device.uid == uid) {
            return device;
        }
    }
    if (devices.empty()) {
        return std::nullopt;
    }
    return devices.front();
}

QString AudioTabModel::microphoneTitle(const AudioSource& source, const std::vector<AudioInputDevice>& devices) {
    if (const auto device = deviceForMicrophoneMode(source, devices)) {
        return device->name;
    }
    return QStringLiteral("默认麦克风");
}

std::vector<ChoiceMenuRow> AudioTabModel::microphoneMenuRows(const AudioSource& source,
                                                             const std::vector<AudioInputDevice>& devices) {
    const QString current = currentMicrophoneUID(source, devices);
    std::vector<ChoiceMenuRow> rows;
    for (const AudioInputDevice& device : devices) {
        rows.push_back({device.name, device.uid == current, false, device.uid});
    }
    return rows;
}
