// The audio tab's source, microphone and language rules, on a state built on
// fakes.
#include "ui/settings/AudioTabModel.h"
#include "AppHarness.h"
#include "AppStateTestAccess.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

// Found by the failure messages through the type's own namespace.
void PrintTo(const AudioSource& source, std::ostream* os) {
    *os << int(source.kind) << ':' << source.deviceUID.toStdString();
}

namespace {

using Mode = AudioTabModel::CaptureMode;

// What the tab's view hands it: the parts of the state it shows.
void handParts(AudioTabModel& model, AppState& state) {
    // The session holds the chosen source and the audio capture holds the device list. The model's
    // answers combine the two, so a test that leaves one out would not exercise the rules below.
    model.setSession(state.session());
    model.setAudioCapture(state.audioCapture());
}

// The order of the two devices matters: this one is the first in the list and so the one every
// fallback picks.
const AudioInputDevice builtIn{1, QStringLiteral("alsa_input.pci.analog"),
                               QStringLiteral("内置麦克风")};
// Being second, the headset shows that a device was really kept, since a fallback would give the
// built-in one.
const AudioInputDevice headset{7, QStringLiteral("alsa_input.usb.headset"),
                               QStringLiteral("USB 耳机")};
const std::vector<AudioInputDevice> twoDevices{builtIn, headset};

// The uid and the title follow different rules. A source with a microphone keeps its own uid
// whether or not it is listed, while system audio takes the first device's uid, or an empty one.
// The title is the name of the listed device with that uid, then the first device's name, then
// 默认麦克风 when the list is empty.
TEST(AudioTabRules, WhatTheCardsAndTheChooserShowForEachSource) {
    struct Case {
        const char* name;
        AudioSource source;
        std::vector<AudioInputDevice> devices;
        Mode mode;
        bool micArea;
        bool headphones;
        QString currentUID;
        QString title;
    };
    // This uid matches no listed device, as after an unplugging.
    const QString gone = QStringLiteral("alsa_input.unplugged");
    // clang-format off
    const Case cases[] = {
        {"system audio with devices", AudioSource::system(), twoDevices, Mode::SystemOnly, false, false,
         builtIn.uid, builtIn.name},
        {"system audio, no devices", AudioSource::system(), {}, Mode::SystemOnly, false, false,
         QString(), QStringLiteral("默认麦克风")},
        {"microphone listed", AudioSource::microphone(headset.uid), twoDevices, Mode::MicOnly, true, false,
         headset.uid, headset.name},
        // The uid stays even though the device left; the title falls back.
        {"microphone unplugged", AudioSource::microphone(gone), twoDevices, Mode::MicOnly, true, false,
         gone, builtIn.name},
        {"meeting mode", AudioSource::systemAndMic(headset.uid), twoDevices, Mode::DualMeeting, true, true,
         headset.uid, headset.name},
        {"meeting mode, no devices", AudioSource::systemAndMic(gone), {}, Mode::DualMeeting, true, true,
         gone, QStringLiteral("默认麦克风")},
    };
    // clang-format on
    AppHarness harness;
    // One state serves all rows. That works because each row assigns both the source and the
    // devices, so nothing carries over from the row before.
    AppState& state = harness.make();
    AudioTabModel model;
    handParts(model, state);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.session()->assignSource(c.source, AppStateTestAccess::key());
        state.audioCapture()->assignInputDevices(c.devices, AppStateTestAccess::key());
        EXPECT_EQ(model.captureMode(), c.mode);
        EXPECT_EQ(model.showsMicrophoneArea(), c.micArea);
        EXPECT_EQ(model.showsHeadphonesNote(), c.headphones);
        EXPECT_EQ(model.hasInputDevices(), !c.devices.empty());
        // This function takes the source and the devices as arguments, while the checks around it
        // go through the model and so also prove that it reads the state.
        EXPECT_EQ(AudioTabModel::currentMicrophoneUID(c.source, c.devices), c.currentUID);
        EXPECT_EQ(model.microphoneTitle(), c.title);
    }
}

// System audio records no microphone, yet the menu checks the first device, the same one whose
// name the chooser shows.
TEST(AudioTabRules, TheMenuListsEveryDeviceAndChecksTheOneInUse) {
    const auto rows = [](const AudioSource& source) {
        std::vector<std::pair<QString, bool>> seen;
        for (const ChoiceMenuRow& row : AudioTabModel::microphoneMenuRows(source, twoDevices)) {
            // A separator would have no device behind it and would shift the positions by which
            // rows are chosen.
            EXPECT_FALSE(row.isSeparator);
            seen.emplace_back(row.title, row.isChecked);
        }
        return seen;
    };
    using Rows = std::vector<std::pair<QString, bool>>;
    EXPECT_EQ(rows(AudioSource::systemAndMic(headset.uid)),
              (Rows{{builtIn.name, false}, {headset.name, true}}));
    EXPECT_EQ(rows(AudioSource::system()), (Rows{{builtIn.name, true}, {headset.name, false}}));
    // A device that left the list: nothing is checked.
    EXPECT_EQ(rows(AudioSource::microphone(QStringLiteral("gone"))),
              (Rows{{builtIn.name, false}, {headset.name, false}}));
    // The row hands on the device's uid, not the name it shows, so two devices with equal names
    // could still be told apart.
    EXPECT_EQ(AudioTabModel::microphoneMenuRows(AudioSource::system(), twoDevices)[1].selects,
              headset.uid);
}

// The uid in use is kept if it is listed and otherwise replaced by the first device's. For
// example, the unplugged microphone is not among the two devices, so choosing the meeting gives
// systemAndMic with the built-in uid.
TEST(AudioTabRules, ChoosingACaptureCardKeepsTheDeviceInUseOrTakesTheFirst) {
    struct Case {
        const char* name;
        AudioSource before;
        Mode chosen;
        AudioSource after;
    };
    const QString gone = QStringLiteral("alsa_input.unplugged");
    // clang-format off
    const Case cases[] = {
        {"from system audio the first device", AudioSource::system(), Mode::MicOnly,
         AudioSource::microphone(builtIn.uid)},
        {"to the meeting keeps the device", AudioSource::microphone(headset.uid), Mode::DualMeeting,
         AudioSource::systemAndMic(headset.uid)},
        {"to the microphone keeps the device", AudioSource::systemAndMic(headset.uid), Mode::MicOnly,
         AudioSource::microphone(headset.uid)},
        {"a device that left falls back to the first", AudioSource::microphone(gone), Mode::DualMeeting,
         AudioSource::systemAndMic(builtIn.uid)},
        {"back to system audio", AudioSource::systemAndMic(headset.uid), Mode::SystemOnly, AudioSource::system()},
        {"the same card again", AudioSource::microphone(headset.uid), Mode::MicOnly,
         AudioSource::microphone(headset.uid)},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness harness;
        AppState& state = harness.make();
        // With devices already listed, the source has changed by the time selectCaptureMode
        // returns, so this test does not wait for the future it gives back.
        state.audioCapture()->assignInputDevices(twoDevices, AppStateTestAccess::key());
        state.session()->assignSource(c.before, AppStateTestAccess::key());
        AudioTabModel model;
        handParts(model, state);
        // The spy starts after the source is set up, so it counts only what the choice itself
        // causes.
        QSignalSpy sourceChanges(state.session(), &LiveSession::sourceChanged);
        model.selectCaptureMode(c.chosen);
        EXPECT_EQ(state.session()->source(), c.after);
        // Choosing the card that is already selected yields an equal source and must not signal a
        // change.
        EXPECT_EQ(sourceChanges.size(), c.before == c.after ? 0 : 1);
    }
}

// With an empty list there is no device to put into the source, so the choice first waits for a
// new listing. If that is empty too, the source stays on system audio.
TEST(AudioTabRules, WithNoDeviceListedACardAsksForTheListOnceAndTakesItsFirstDevice) {
    struct Case {
        const char* name;
        std::vector<AudioInputDevice> listed;
        AudioSource after;
    };
    const Case cases[] = {
        {"the refresh finds devices", twoDevices, AudioSource::systemAndMic(builtIn.uid)},
        {"still none: nothing changes", {}, AudioSource::system()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness harness;
        AppState& state = harness.make();
        // Two places hold devices: the state's list is empty here, while the fake capture below
        // holds what a refresh will find.
        state.audioCapture()->assignInputDevices({}, AppStateTestAccess::key());
        harness.captures->devices = c.listed;
        AudioTabModel model;
        handParts(model, state);
        // Listings made during the setup are subtracted, leaving only those the choice asks for.
        const int listingsBefore = harness.captures->listings;
        const QFuture<void> chosen = model.selectCaptureMode(Mode::DualMeeting);
        // The source is set only after the listing has come back, so it cannot be checked before
        // the future finishes.
        ASSERT_TRUE(waitFor(chosen));
        EXPECT_EQ(harness.captures->listings - listingsBefore, 1);
        EXPECT_EQ(state.session()->source(), c.after);
        // The selected card follows from the source. When no device is found it stays on system
        // audio, even though the meeting card was chosen.
        EXPECT_EQ(model.captureMode(), AudioTabModel::captureModeFor(c.after));
    }
}

// The refresh and the choice that waits for it have different lifetimes: the list belongs to the
// state, the pending choice to the model.
TEST(AudioTabRules, ATabClosedBeforeTheListArrivesChangesNothing) {
    AppHarness harness;
    AppState& state = harness.make();
    state.audioCapture()->assignInputDevices({}, AppStateTestAccess::key());
    harness.captures->devices = twoDevices;
    // The closed gate holds the listing back, which leaves time to destroy the model while its
    // choice is still pending.
    harness.captures->ledger->listing.close();
    auto model = std::make_unique<AudioTabModel>();
    handParts(*model, state);
    const QFuture<void> chosen = model->selectCaptureMode(Mode::DualMeeting);
    // The model may go only once the listing is held at the gate. Destroying it sooner would test
    // a different order of events.
    ASSERT_TRUE(waitUntil([&] { return harness.captures->ledger->listing.waiting() == 1; }));

    model.reset();
    harness.captures->ledger->listing.open();
    ASSERT_TRUE(waitFor(chosen));
    // The abandoned choice ends as cancelled and is not left unfinished, so code waiting for it is
    // released.
    EXPECT_TRUE(chosen.isCanceled());
    EXPECT_EQ(state.audioCapture()->inputDevices(), twoDevices) << "the state still takes the list";
    EXPECT_EQ(state.session()->source(), AudioSource::system());
}

// A menu choice changes only the uid and keeps the kind of source, so picking a device during a
// meeting does not drop the system audio.
TEST(AudioTabRules, AMenuChoiceKeepsTheMicrophoneMode) {
    AppHarness harness;
    AppState& state = harness.make();
    state.audioCapture()->assignInputDevices(twoDevices, AppStateTestAccess::key());
    AudioTabModel model;
    handParts(model, state);
    // The rows as the menu shows them, then the choice of the second.
    const auto choose = [&](int tag) {
        // The menu is opened first, as a user would, and the tag is the row's position: 1 is the
        // headset, 0 the built-in microphone.
        const QVariantList rows = model.microphoneMenu()->open();
        EXPECT_EQ(rows.size(), 2);
        model.microphoneMenu()->choose(tag);
    };

    // Each half starts from the device that will not be chosen, so a choice that did nothing would
    // fail.
    state.session()->assignSource(AudioSource::systemAndMic(builtIn.uid),
                                  AppStateTestAccess::key());
    choose(1);
    EXPECT_EQ(state.session()->source(), AudioSource::systemAndMic(headset.uid));

    state.session()->assignSource(AudioSource::microphone(headset.uid), AppStateTestAccess::key());
    choose(0);
    EXPECT_EQ(state.session()->source(), AudioSource::microphone(builtIn.uid));
}

TEST(AudioTabRules, TheViewFollowsChangesMadeElsewhere) {
    AppHarness harness;
    AppState& state = harness.make();
    AudioTabModel model;
    handParts(model, state);
    // Created after the parts are handed over, so signals from connecting them are not counted.
    QSignalSpy changes(&model, &AudioTabModel::changed);

    state.audioCapture()->assignInputDevices(twoDevices, AppStateTestAccess::key());
    state.session()->assignSource(AudioSource::systemAndMic(headset.uid),
                                  AppStateTestAccess::key());
    // Each of the two assignments gives one signal: fewer would leave the view stale, more would
    // refresh it needlessly.
    EXPECT_EQ(changes.size(), 2);
    EXPECT_EQ(model.microphoneTitle(), headset.name);
}

} // namespace
