#pragma once

#include "app/StateEnums.h"
#include "audio/LocalASRModelManager.h"
#include "update/AppSelfInstaller.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class CaptureBackend;
class DesktopPort;
class LLMClient;
class LoginItem;
class RecognizerFactory;
class SaveDialogPort;
class ShellPort;
class SystemPermissions;

// The settings a language-model client is built from, read when it is made.
struct LLMClientSettings {
    StateEnums::LLMBackend backend = StateEnums::LLMBackend::Local;
    QString ollamaModel{};
    QUrl ollamaBaseURL{};
    QString deepSeekKey{};
    QString cloudBaseURL{};
    // Where an empty cloud address leads; none for the vendor's endpoint.
    std::optional<QUrl> cloudDefaultBaseURL{};
    QString deepSeekModel{};
    bool deepSeekThinking = false;
    QString deepSeekEffort{};
};

// What the application state is built on: the clock, the outside services
// and the seams that the views fill. live() gives the real parts of this
// machine; tests replace what they need (a scripted language model, fake
// captures and engines, loopback addresses).
struct AppEnvironment {
    std::function<QDateTime()> now;
    // The folder of files shipped with the program; none when there is none.
    std::optional<QString> resourcesDir;
    // The local Ollama server every Ollama request goes to.
    QUrl ollamaBaseURL;
    // The cloud endpoint an empty address stands for; none means the
    // vendor's. Tests put a loopback stand-in here.
    std::optional<QUrl> cloudDefaultBaseURL;
    std::function<std::shared_ptr<const LLMClient>(const LLMClientSettings&)> makeLLMClient;
    std::shared_ptr<CaptureBackend> captures;
    std::shared_ptr<RecognizerFactory> recognizers;
    std::shared_ptr<SystemPermissions> permissions;
    std::shared_ptr<LoginItem> loginItem;
    std::shared_ptr<DesktopPort> desktop;
    // Filled by the views once they exist; absent in tests without windows.
    std::shared_ptr<SaveDialogPort> saveDialog;
    std::shared_ptr<ShellPort> shell;
    // The offline model's mirrors; none lets the model manager choose.
    std::optional<QStringList> modelMirrors;
    // The offline model's files; none means the real model's. Tests serve
    // small stand-ins with their own sizes and digests.
    std::optional<std::vector<LocalASRModelManager::ModelFile>> modelFiles;
    // The update service's base address; none means serviceBaseURL().
    std::optional<QUrl> updateServiceBaseURL;
    AppSelfInstaller::Tools installerTools{};
    // The program's own path, for relaunching and the login item.
    QString executablePath;
    // Timers, the start-up task and the commands; tests that drive the state
    // step by step leave them off.
    bool startBackgroundWork = true;
    // The periodic work's intervals; tests that run the timers shorten them.
    struct Intervals {
        std::chrono::milliseconds termsReload{10'000};
        std::chrono::milliseconds draftSave{15'000};
        std::chrono::milliseconds updateCheck{43'200'000};
    };
    Intervals intervals{};

    static AppEnvironment live();
};
