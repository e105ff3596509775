// The audio and AI tabs in their main states: each capture mode, the
// offline model downloading, ready and missing, the remote endpoint with a
// test outcome or a test running; the cloud card with and without the
// thinking row and its test outcomes; the Ollama card with its models, a
// pull with and without a fraction, a missing model, and no server. The
// tabs are pictured whole, in a window taller than the settings window.
#include "AppStateTestAccess.h"
#include "Screenshots.h"
#include "app/WindowController.h"

namespace {

using Tab = AppState::SettingsTab;

// Both devices are constants of the whole translation unit, so the captureless seed lambdas below
// can name them without holding copies. Scenes pass headset.uid when choosing a source, which
// keeps the chosen microphone and the device list in step: change the uid here and both follow.
const AudioInputDevice builtIn{1, QStringLiteral("alsa_input.pci-0000_00_1f.3.analog-stereo"),
                               QStringLiteral("内置音频 模拟立体声")};
const AudioInputDevice headset{7, QStringLiteral("alsa_input.usb-Jabra_Evolve2_65"),
                               QStringLiteral("Jabra Evolve2 65 单声道")};

// Builds a scene whose window is created from the tall gallery QML instead of being one of the
// application's own. The size is used twice by the runner: the window is resized to it, and the
// grabbed image must then measure exactly that size times the pixel ratio. The height is picked
// per scene because the tab is meant to be seen whole; the width stays 840 unless a scene passes
// its own. The name must be plain Latin text, since it is read with fromLatin1 and becomes part of
// the picture's file name.
Screenshots::Scene tall(const char* name, int height, std::function<void(AppState&)> seed, int width = 840) {
    return {.name = QString::fromLatin1(name),
            .window = Screenshots::Window::Qml,
            .seed = std::move(seed),
            .qml = QUrl(QStringLiteral("qrc:/qt/qml/Quillmere/Gallery/SettingsTallWindow.qml")),
            .size = QSize(width, height)};
}

// Common start of the audio scenes. It fills in two input devices, so a scene that wants a
// different list has to assign it after this call, or its list would be replaced.
void onAudioTab(AppState& state) {
    state.windows()->selectSettingsTab(Tab::Audio);
    state.audioCapture()->assignInputDevices({builtIn, headset}, AppStateTestAccess::key());
}

// Common start of the AI scenes. The backend is a parameter because it decides which card the
// scene is about: DeepSeek for the cloud scenes, Local for those built with withOllama.
void onAITab(AppState& state, AppState::LLMBackend backend) {
    state.windows()->selectSettingsTab(Tab::AI);
    state.backends()->assignBackend(backend, AppStateTestAccess::key());
}

// The installed models and the chosen model are set independently, and nothing here checks one
// against the other. That is how a scene gets a chosen model that is not downloaded: it passes a
// model that its installed list lacks.
void withOllama(AppState& state, const QStringList& installed, const QString& model) {
    onAITab(state, AppState::LLMBackend::Local);
    AppStateTestAccess::setOllamaListing(state, true, installed);
    state.backends()->assignOllamaModel(model, AppStateTestAccess::key());
}

// The initialiser registers the scenes before main runs; the value itself is not read again. The
// lambdas are merely stored at that point and run later, on a fresh state, once for the light and
// once for the dark picture, so a seed can't count on anything an earlier scene did. Names must
// differ across all scene sources, because two scenes with one name would write to the same
// picture. Shared beginnings are useful too: the runner's name filter "ai-ollama" selects the four
// Ollama scenes together.
const bool added = Screenshots::add({
    tall("audio-meeting-downloading", 740,
         [](AppState& state) {
             onAudioTab(state);
             state.session()->assignSource(AudioSource::systemAndMic(headset.uid), AppStateTestAccess::key());
             // The text and the fraction are separate values and have to be kept in agreement by
             // hand: 84.2 of 228 MB is 0.369, given as 0.37.
             AppStateTestAccess::setModelDownload(
                 state, true,
                 QStringLiteral("正在下载离线语音引擎 84.2 / 228 MB（12.6 MB/s · hf-mirror.com）"),
                 0.37);
         }),
    tall("audio-microphone-ready", 680,
         [](AppState& state) {
             onAudioTab(state);
             // Empties the list that onAudioTab has just filled, so it must come after that call.
             // The source chosen next still carries the headset's uid, which gives the picture a
             // selected microphone that no listed device matches.
             state.audioCapture()->assignInputDevices({}, AppStateTestAccess::key());
             state.session()->assignSource(AudioSource::microphone(headset.uid), AppStateTestAccess::key());
             state.session()->assignLanguage(AppState::AudioLanguage::Zh, AppStateTestAccess::key());
             // Installed and user-downloaded are separate flags, and this scene sets both. The
             // next scene pairs installed with bundled instead, so the two show a present model
             // from different origins.
             AppStateTestAccess::setModelInstalled(state, true);
             AppStateTestAccess::setModelUserDownloaded(state, true);
         }),
    tall("audio-remote-failed", 820,
         [](AppState& state) {
             onAudioTab(state);
             state.session()->assignLanguage(AppState::AudioLanguage::En, AppStateTestAccess::key());
             AppStateTestAccess::setModelInstalled(state, true);
             AppStateTestAccess::setModelBundled(state, true);
             // The backend is switched to remote although the offline model is marked as installed
             // above, so the picture shows the remote form on a machine where both engines could
             // be chosen.
             state.backends()->assignAsrBackend(AppState::ASRBackend::Remote,
                                                AppStateTestAccess::key());
             state.backends()->assignRemoteASRURL(
                 QStringLiteral("https://asr.example-team.internal:9443/v1"),
                 AppStateTestAccess::key());
             state.backends()->assignRemoteASRModel(QStringLiteral("FunAudioLLM/SenseVoiceSmall"),
                                                    AppStateTestAccess::key());
             state.backends()->assignRemoteASRKey(QStringLiteral("sk-team-4f1c9a"),
                                                  AppStateTestAccess::key());
             // The outcome is handed over ready-made instead of coming from a test run, which
             // keeps the wording and the 8001 milliseconds identical in each picture. The first
             // member tells success from failure, the second is the message. This one is long on
             // purpose of the layout: it has to wrap inside the card.
             AppStateTestAccess::setAsrTestResult(
                 state,
                 ConnectionTestResult{
                     false,
                     QStringLiteral(
                         "无法连接该地址：连接超时，服务器长时间没有响应，请稍后再试或检查网络"
                         "（Connection timed out after 8001 milliseconds）")});
         }),
    // A cloud preset without a key: asked for before anything is sent.
    tall("audio-remote-needs-key", 820,
         [](AppState& state) {
             onAudioTab(state);
             state.backends()->assignAsrBackend(AppState::ASRBackend::Remote,
                                                AppStateTestAccess::key());
             state.backends()->assignRemoteASRURL(QStringLiteral("https://api.siliconflow.cn/v1"),
                                                  AppStateTestAccess::key());
             state.backends()->assignRemoteASRModel(QStringLiteral("FunAudioLLM/SenseVoiceSmall"),
                                                    AppStateTestAccess::key());
             // No key is assigned in this scene, unlike the one above, and the message is the one
             // that asks for it. Adding a key to the seed would make the picture contradict
             // itself.
             AppStateTestAccess::setAsrTestResult(
                 state, ConnectionTestResult{
                            false, QStringLiteral("请先填写访问密钥（该云端语音服务需要 API "
                                                  "Key，密钥将加密保存在桌面密钥环中）。")});
         }),
    // A download that failed keeps saying why, and offers to try again.
    tall("audio-model-failed", 700,
         [](AppState& state) {
             onAudioTab(state);
             // Sets an error and neither a running download nor an installed model, so the failure
             // is the one thing the offline engine has to report.
             AppStateTestAccess::setModelDownloadError(
                 state,
                 QStringLiteral("离线语音模型下载失败（无法解析服务器域名：Could not resolve host: "
                                "huggingface.co）。"
                                "请检查网络连接，或临时在设置中切换为远程语音接口。"));
         }),
    tall("audio-remote-testing", 820,
         [](AppState& state) {
             onAudioTab(state);
             state.backends()->assignAsrBackend(AppState::ASRBackend::Remote,
                                                AppStateTestAccess::key());
             // Nothing in the seed ends the test, so the in-flight state holds until the picture
             // is taken.
             AppStateTestAccess::setAsrTestInFlight(state, true);
         }),
    tall("ai-cloud-default", 840,
         [](AppState& state) {
             // The plain counterpart of the next scene: same backend and key, but thinking and
             // effort are left as the fresh state has them and no test outcome is set.
             onAITab(state, AppState::LLMBackend::DeepSeek);
             state.backends()->assignDeepSeekKey(QStringLiteral("sk-2b7e51c0d9a84f3e"),
                                                 AppStateTestAccess::key());
         }),
    tall("ai-cloud-thinking-ok", 840,
         [](AppState& state) {
             onAITab(state, AppState::LLMBackend::DeepSeek);
             state.backends()->assignDeepSeekKey(QStringLiteral("sk-2b7e51c0d9a84f3e"),
                                                 AppStateTestAccess::key());
             // Thinking is turned on together with an effort, so the thinking row is pictured with
             // a chosen value and not just as a switch.
             state.backends()->assignDeepSeekThinking(true, AppStateTestAccess::key());
             state.backends()->assignDeepSeekEffort(QStringLiteral("max"),
                                                    AppStateTestAccess::key());
             AppStateTestAccess::setLlmTestResult(
                 state, ConnectionTestResult{
                            true, QStringLiteral(
                                      "连接成功！模型 deepseek-chat 响应正常（耗时 842 ms）。")});
         }),
    tall("ai-cloud-openai-failed", 840,
         [](AppState& state) {
             onAITab(state, AppState::LLMBackend::DeepSeek);
             // The DeepSeek backend stays selected while the address and the model point to
             // another service: the cloud card serves them all through the same settings. The
             // failure text therefore still speaks of DeepSeek.
             state.backends()->assignCloudBaseURL(QStringLiteral("https://api.openai.com/v1/"),
                                                  AppStateTestAccess::key());
             state.backends()->assignDeepSeekModel(QStringLiteral("gpt-4o-mini"),
                                                   AppStateTestAccess::key());
             AppStateTestAccess::setLlmTestResult(
                 state,
                 ConnectionTestResult{
                     false,
                     QStringLiteral(
                         "连接失败：DeepSeek 返回异常（HTTP 401：鉴权失败，请检查 API Key）")});
         }),
    // A mistyped address is refused, never replaced by the default host.
    tall("ai-cloud-invalid-address", 840,
         [](AppState& state) {
             onAITab(state, AppState::LLMBackend::DeepSeek);
             state.backends()->assignDeepSeekKey(QStringLiteral("sk-2b7e51c0d9a84f3e"),
                                                 AppStateTestAccess::key());
             // The address has no scheme, which is what makes it invalid. The message below quotes
             // it word for word, so the two have to be changed together.
             state.backends()->assignCloudBaseURL(QStringLiteral("llm.example-team.internal/v1"),
                                                  AppStateTestAccess::key());
             AppStateTestAccess::setLlmTestResult(
                 state,
                 ConnectionTestResult{
                     false,
                     QStringLiteral(
                         "AI 接口地址无效（llm.example-team.internal/v1），请填写 http:// 或 "
                         "https:// 开头的完整地址，或留空使用默认服务")});
         }),
    tall("ai-cloud-testing", 840,
         [](AppState& state) {
             onAITab(state, AppState::LLMBackend::DeepSeek);
             state.backends()->assignCloudBaseURL(QStringLiteral("https://openrouter.ai/api/v1"),
                                                  AppStateTestAccess::key());
             // A model name with a slash in it, in the provider/model form this service uses, so
             // the field is pictured with a longer value than the plain names above.
             state.backends()->assignDeepSeekModel(QStringLiteral("deepseek/deepseek-chat"),
                                                   AppStateTestAccess::key());
             AppStateTestAccess::setLlmTestInFlight(state, true);
         }),
    tall("ai-ollama-installed", 640,
         [](AppState& state) {
             // The chosen model is also the first of the two installed ones, so this is the state
             // in which nothing needs downloading. The outcome below names the same model and has
             // to follow if it changes.
             withOllama(state, {QStringLiteral("qwen3.5:4b"), QStringLiteral("llama3.2:3b")},
                        QStringLiteral("qwen3.5:4b"));
             AppStateTestAccess::setLlmTestResult(
                 state,
                 ConnectionTestResult{
                     true, QStringLiteral("连接成功！模型 qwen3.5:4b 响应正常（耗时 1318 ms）。")});
         }),
    tall("ai-ollama-pulling", 660,
         [](AppState& state) {
             // One model is installed, but not the chosen one, which leaves something to pull. The
             // percentage in the text and the fraction beside it describe the same progress: 42%
             // and 0.42.
             withOllama(state, {QStringLiteral("llama3.2:3b")}, QStringLiteral("qwen2.5:7b"));
             AppStateTestAccess::setOllamaPull(state, QStringLiteral("正在下载 qwen2.5:7b（42%）"),
                                               0.42);
         }),
    tall("ai-ollama-pull-starting", 660,
         [](AppState& state) {
             withOllama(state, {}, QStringLiteral("qwen3.5:4b"));
             // No fraction is passed, in contrast to the scene above: while the manifest is being
             // fetched there is no share of the download to show, so the card has to manage with
             // the text alone.
             AppStateTestAccess::setOllamaPull(state,
                                               QStringLiteral("qwen3.5:4b：pulling manifest"));
         }),
    tall("ai-ollama-missing-model", 660,
         [](AppState& state) {
             // Same listing and model as the scene above, but without a pull under way. The failed
             // outcome is what tells the two pictures apart.
             withOllama(state, {}, QStringLiteral("qwen3.5:4b"));
             AppStateTestAccess::setLlmTestResult(
                 state, ConnectionTestResult{
                            false, QStringLiteral(
                                       "本机尚未下载模型 qwen3.5:4b，请点击「一键下载模型」。")});
         }),
    // At the window's narrowest, the rows of chips and cards must still fit.
    tall(
        "audio-remote-narrow", 1000,
        [](AppState& state) {
            // The trailing 740 replaces tall's default width of 840. The height is 1000 where the
            // other remote scenes have 820, leaving room for content that takes more lines when it
            // is narrower.
            onAudioTab(state);
            state.session()->assignSource(AudioSource::systemAndMic(headset.uid), AppStateTestAccess::key());
            state.backends()->assignAsrBackend(AppState::ASRBackend::Remote,
                                               AppStateTestAccess::key());
            AppStateTestAccess::setAsrTestResult(
                state,
                ConnectionTestResult{
                    true, QStringLiteral("接口连通正常（api.siliconflow.cn 响应 214 ms）。")});
        },
        740),
    tall(
        "ai-cloud-narrow", 900,
        [](AppState& state) {
            onAITab(state, AppState::LLMBackend::DeepSeek);
            // Thinking is switched on so that its row is part of the narrow picture as well.
            state.backends()->assignDeepSeekThinking(true, AppStateTestAccess::key());
        },
        740),
});

} // namespace
