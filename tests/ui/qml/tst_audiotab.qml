import QtQuick
import QtTest
import Quillmere.Components
import Quillmere.Settings

// The audio tab on a real state: its cards and fields as a user clicks and
// types into them, and what it shows when the state changes elsewhere.
Item {
    id: root
    width: 640
    height: 1400

    Loader {
        id: loader
        anchors.fill: parent
        active: false
        sourceComponent: AudioSettingsTab {
            session: testState.session
            audioCapture: testState.audioCapture
            backends: testState.backends
            connectionTests: testState.connectionTests
            offlineModel: testState.offlineModel
            windows: testState.windows
        }
    }

    TestCase {
        name: "AudioTab"
        when: windowShown

        // AudioSource's kinds.
        readonly property int system: 0
        readonly property int microphone: 1
        readonly property int meeting: 2
        readonly property var builtIn: ["alsa_input.pci.analog", "内置麦克风"]
        readonly property var headset: ["alsa_input.usb.headset", "USB 耳机 Jabra Evolve2 65 单声道"]

        function init() {
            // A layout that keeps resizing itself is a fault, not noise.
            failOnWarning(/Polish loop detected/);
            engineFixture.reset();
            loader.active = true;
            tryVerify(() => loader.status === Loader.Ready);
            // Laid out at the window's width, nothing scrolled.
            waitForRendering(loader.item);
        }
        function cleanup() {
            loader.active = false;
        }
        function child(name) {
            const found = findChild(loader.item, name);
            verify(found !== null, name);
            return found;
        }
        function typeText(text) {
            for (const c of text)
                keyClick(c);
        }
        // Replaces the field's text by typing, as a user does.
        function retype(field, text) {
            mouseClick(field);
            verify(field.activeFocus);
            field.selectAll();
            keyClick(Qt.Key_Backspace);
            typeText(text);
        }

        function test_captureCardsChooseTheSourceAndTheMicrophoneArea() {
            engineFixture.setDevices([builtIn, headset]);
            verify(child("captureCard0").selected);
            verify(!child("microphoneArea").visible);

            // From system audio, the first device.
            mouseClick(child("captureCard1"));
            compare(testState.session.source.kind, microphone);
            compare(testState.session.source.deviceUID, builtIn[0]);
            verify(child("captureCard1").selected && !child("captureCard0").selected);
            verify(child("microphoneArea").visible);
            verify(!child("headphonesNote").visible);

            // The meeting keeps the device in use, and adds the note.
            engineFixture.setSource(microphone, headset[0]);
            mouseClick(child("captureCard2"));
            compare(testState.session.source.kind, meeting);
            compare(testState.session.source.deviceUID, headset[0]);
            verify(child("headphonesNote").visible);
            // The whole name shows, not cut off.
            const title = findChild(child("microphoneChooser"), "dropdownTitle");
            compare(title.text, headset[1]);
            tryVerify(() => !title.truncated, 5000, "the device name is cut");

            mouseClick(child("captureCard0"));
            compare(testState.session.source.kind, system);
            verify(!child("microphoneArea").visible);
        }

        function test_theMicrophoneMenuKeepsTheMode() {
            engineFixture.setDevices([builtIn, headset]);
            engineFixture.setSource(meeting, builtIn[0]);
            const chooser = child("microphoneChooser");
            mouseClick(chooser);
            const menu = chooser.menu;
            // Open, and laid out for its two rows.
            tryVerify(() => menu.opened && menu.count === 2 && menu.height > 40);
            verify(menu.itemAt(0).indicator.visible);
            verify(!menu.itemAt(1).indicator.visible);
            mouseClick(menu.itemAt(1));
            tryVerify(() => !menu.visible);
            compare(testState.session.source.kind, meeting);
            compare(testState.session.source.deviceUID, headset[0]);
            compare(findChild(chooser, "dropdownTitle").text, headset[1]);
        }

        function test_withoutDevicesACardAsksTheSoundServerOnce() {
            // The list is empty, and so is the sound server's.
            engineFixture.setDevices([]);
            const listings = engineFixture.listings();
            mouseClick(child("captureCard1"));
            tryVerify(() => engineFixture.listings() === listings + 1);
            wait(50);
            compare(engineFixture.listings(), listings + 1);
            compare(testState.session.source.kind, system);
            verify(child("captureCard0").selected);

            // A microphone source whose device is gone: the warning, and
            // still the refresh, which finds the one plugged in meanwhile.
            engineFixture.setSource(microphone, "alsa_input.gone");
            verify(child("noMicrophone").visible);
            verify(!child("microphoneChooser").visible);
            engineFixture.setListedDevices([headset]);
            mouseClick(child("refreshDevices"));
            tryVerify(() => child("microphoneChooser").visible);
            compare(findChild(child("microphoneChooser"), "dropdownTitle").text, headset[1]);
        }

        function test_languageOptions() {
            mouseClick(child("languageOption2"));
            compare(testState.session.language, StateEnums.En);
            verify(child("languageOption2").selected && !child("languageOption0").selected);
            mouseClick(child("languageOption0"));
            compare(testState.session.language, StateEnums.Auto);
        }

        function test_switchingTheEngineSwapsTheModelPanelAndTheRemoteForm() {
            verify(child("engineCard0").selected);
            verify(child("offlinePanel").visible);
            verify(!child("remoteForm").visible);
            compare(findChild(child("engineCard0"), "engineBadge").text, "需首次下载 228 MB");

            mouseClick(child("engineCard1"));
            compare(testState.backends.asrBackend, StateEnums.Remote);
            verify(child("engineCard1").selected);
            verify(!child("offlinePanel").visible);
            verify(child("remoteForm").visible);

            mouseClick(child("engineCard0"));
            compare(testState.backends.asrBackend, StateEnums.Local);
            verify(child("offlinePanel").visible);
        }

        function test_aDownloadShowsItsProgressAndCancels() {
            verify(child("modelMissing").visible);
            // Its mirror accepts the request and never answers.
            mouseClick(child("downloadModel"));
            tryVerify(() => child("modelDownloading").visible);
            verify(!child("modelMissing").visible);
            // The state's status line, whichever step the download is at.
            verify(testState.offlineModel.asrModelDownloadStatus.startsWith("正在"));
            compare(child("downloadStatus").text, testState.offlineModel.asrModelDownloadStatus);
            compare(child("downloadBar").value, testState.offlineModel.asrModelDownloadProgress);

            // Hidden behind the remote form, it goes on; back, it is there.
            mouseClick(child("engineCard1"));
            verify(!child("modelDownloading").visible);
            mouseClick(child("engineCard0"));
            verify(child("modelDownloading").visible);

            mouseClick(child("cancelDownload"));
            tryVerify(() => child("modelMissing").visible);
            verify(!child("modelDownloading").visible);
            wait(50);
            compare(engineFixture.notice(), "");
        }

        // A failed download says why on the card itself (the panel, where
        // the notice goes, may be hidden) and offers to try again.
        function test_aFailedDownloadShowsItsReasonAndRetries() {
            engineFixture.setMirrorDead(true);
            mouseClick(child("downloadModel"));
            tryVerify(() => child("modelFailed").visible, 15000);
            verify(!child("modelMissing").visible);
            verify(child("downloadFailure").text.startsWith("离线语音模型下载失败（服务器拒绝连接）"));
            compare(child("downloadFailure").text, testState.offlineModel.asrModelDownloadError);

            engineFixture.setMirrorDead(false);
            mouseClick(child("retryDownload"));
            tryVerify(() => child("modelDownloading").visible);
            verify(!child("modelFailed").visible);
            mouseClick(child("cancelDownload"));
            tryVerify(() => child("modelMissing").visible);
        }

        // Pressed from the keyboard, the model's buttons give way to the one
        // that takes their place, which takes the focus with its ring.
        function test_theDownloadFromTheKeyboardHandsTheFocusOn() {
            const keys = name => {
                const item = child(name);
                return item.visible && item.activeFocus && item.visualFocus;
            };
            engineFixture.setMirrorDead(true);
            child("downloadModel").forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Space);
            tryVerify(() => child("modelFailed").visible, 15000);
            tryVerify(() => keys("retryDownload"), 2000, "the focus is not on 重试下载");

            engineFixture.setMirrorDead(false);
            keyClick(Qt.Key_Space);
            tryVerify(() => child("modelDownloading").visible);
            tryVerify(() => keys("cancelDownload"), 2000, "the focus is not on 取消下载");
            keyClick(Qt.Key_Space);
            tryVerify(() => child("modelMissing").visible);
            tryVerify(() => keys("downloadModel"), 2000, "the focus is not on 一键下载离线模型");
        }

        function test_aPresetFillsTheFieldsAndKeepsTheKey() {
            mouseClick(child("engineCard1"));
            retype(child("remoteKey").field, "sk-team");
            mouseClick(child("remotePreset0"));
            compare(child("remoteURLField").text, "https://api.siliconflow.cn/v1");
            compare(child("remoteModelField").text, "FunAudioLLM/SenseVoiceSmall");
            compare(testState.backends.remoteASRURL, "https://api.siliconflow.cn/v1");
            compare(testState.backends.remoteASRKey, "sk-team");
            compare(child("remoteKey").field.text, "sk-team");
        }

        function test_aFieldFollowsTheStateAfterTheUserTypedIntoIt() {
            mouseClick(child("engineCard1"));
            const url = child("remoteURLField");
            retype(url, " http://10.0.0.5:9000/v1");
            // Stored as typed, blanks and all.
            compare(testState.backends.remoteASRURL, " http://10.0.0.5:9000/v1");

            // Changed elsewhere while the field still has the focus.
            verify(url.activeFocus);
            engineFixture.setRemoteURL("http://elsewhere:8000/v1");
            compare(url.text, "http://elsewhere:8000/v1");
            // And a preset chosen while it has the focus.
            mouseClick(child("remotePreset2"));
            compare(url.text, "http://127.0.0.1:8080/inference");
            compare(child("remoteModelField").text, "whisper-1");

            // Typing goes on from there.
            keyClick(Qt.Key_End);
            keyClick(Qt.Key_Backspace);
            compare(testState.backends.remoteASRURL, "http://127.0.0.1:8080/inferenc");
        }

        function test_theKeyIsMaskedGoesToTheVaultAndCanBeShown() {
            mouseClick(child("engineCard1"));
            const key = child("remoteKey");
            compare(key.field.echoMode, TextInput.Password);
            const writes = engineFixture.vaultWrites();
            retype(key.field, "sk-live-7f3a");
            compare(testState.backends.remoteASRKey, "sk-live-7f3a");
            // Typed in full, the key is written once: when the field is left.
            wait(50);
            compare(engineFixture.vaultWrites(), writes);
            verify(engineFixture.vaultEntry("remote_asr_key") !== "sk-live-7f3a");
            keyClick(Qt.Key_Tab);
            tryVerify(() => engineFixture.vaultEntry("remote_asr_key") === "sk-live-7f3a");
            compare(engineFixture.vaultWrites(), writes + 1);

            const eye = findChild(key, "eyeButton");
            compare(eye.Accessible.name, "显示密钥以便核对是否粘错");
            mouseClick(eye);
            compare(key.field.echoMode, TextInput.Normal);
            compare(key.field.text, "sk-live-7f3a");
            compare(eye.Accessible.name, "隐藏密钥");

            // Clearing it removes the entry.
            retype(key.field, "");
            compare(testState.backends.remoteASRKey, "");
            keyClick(Qt.Key_Tab);
            tryVerify(() => engineFixture.vaultEntry("remote_asr_key") === "");
        }

        function test_theConnectionTestDisablesItsButtonAndShowsItsOutcome() {
            mouseClick(child("engineCard1"));
            const button = child("remoteTestButton");
            const line = child("remoteTestLine");
            retype(child("remoteURLField"), engineFixture.transcriptionURL());
            verify(!line.visible);

            // The server holds its answer until the test lets it go.
            mouseClick(button);
            verify(testState.connectionTests.asrTestInFlight);
            verify(!button.enabled);
            verify(findChild(button, "testSpinner").visible);
            engineFixture.releaseTranscription();
            tryVerify(() => line.visible, 5000);
            verify(button.enabled);
            verify(!findChild(button, "testSpinner").visible);
            verify(findChild(line, "resultText").text.startsWith("接口连通正常（127.0.0.1 响应 "));
            compare(line.line.tone, "success");

            // Typing into a field hides it at once.
            mouseClick(child("remoteModelField"));
            keyClick("x");
            verify(!line.visible);

            // An address that is no URL fails before any request.
            retype(child("remoteURLField"), "api.example.com/v1");
            mouseClick(button);
            tryVerify(() => line.visible);
            compare(findChild(line, "resultText").text, "接口地址格式无效，请填写 http:// 或 https:// 开头的地址。");
            compare(line.line.tone, "warning");
        }
    }
}
