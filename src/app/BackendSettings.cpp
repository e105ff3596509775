/*
 * Loads the choice of speech recogniser and language model with their addresses, model names and
 * keys, and carries later changes through to storage and the running program. Setters assign a
 * property before they call a hook that rebuilds a client or restarts capture, so the hook reads
 * the new value. Plain values go to the preferences at once. Keys pass through an edited flag,
 * storeEditedKeys() and a one-thread pool, and the outcome of the write returns to the main
 * thread. At exit storeEditedKeys() has to run before waitForKeyWrites(), which knows only of
 * writes already queued.
 */
#include "app/BackendSettings.h"

#include "app/MainThreadPost.h"
#include "data/CredentialVault.h"
#include "data/Preferences.h"
#include "data/SessionLog.h"
#include "llm/DeepSeekClient.h"
#include "llm/OllamaClient.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace {

// The preference that may still hold a cloud key. readStored() hands it to the vault lookup, and
// storeSecret() removes it once the vault has accepted a key.
const QString legacyCloudKeyPreference = QStringLiteral("deepSeekKey");

// Secret-store calls go over D-Bus and may wait for a keyring prompt, so
// they stay off the main thread. One thread keeps them in the order the
// user typed, so an older key can never land after a newer one.
QThreadPool& vaultWrites() {
    static QThreadPool pool;
    // The initialiser of a function-local static runs once, even when threads race to it, so the
    // limit is in place before the first caller gets the pool.
    static const bool serial = [] {
        pool.setMaxThreadCount(1);
        return true;
    }();
    (void)serial;
    return pool;
}

} // namespace

BackendSettings::BackendSettings(Hooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)) {}

// Assigns the properties directly and not through the setters: nothing is written back, no hook
// runs and no key counts as edited. Whatever depends on the values has to be started separately.
void BackendSettings::readStored() {
    using Preferences::stringOr;
    assignAsrBackend(AppStateFields::asrBackendFromRaw(stringOr(QStringLiteral("asrBackend"), {})));
    assignRemoteASRURL(
        stringOr(QStringLiteral("remoteASRURL"), QStringLiteral("http://127.0.0.1:8000/v1")));
    assignRemoteASRModel(
        stringOr(QStringLiteral("remoteASRModel"), QStringLiteral("whisper-large-v3-turbo")));
    assignRemoteASRKey(CredentialVault::get(QString::fromLatin1(CredentialVault::remoteASRKey)));

    assignBackend(AppStateFields::llmBackendFromRaw(stringOr(QStringLiteral("llmBackend"), {})));
    assignOllamaModel(
        stringOr(QStringLiteral("ollamaModel"), QString::fromLatin1(OllamaClient::fallbackModel)));
    assignCloudBaseURL(stringOr(QStringLiteral("cloudBaseURL"),
                                QString::fromLatin1(DeepSeekClient::defaultBaseURL)));
    assignDeepSeekKey(CredentialVault::get(QString::fromLatin1(CredentialVault::cloudAPIKey),
                                           legacyCloudKeyPreference));
    assignDeepSeekModel(stringOr(QStringLiteral("deepSeekModel"), QStringLiteral("deepseek-chat")));
    const QVariant thinking = Preferences::value(QStringLiteral("deepSeekThinking"));
    assignDeepSeekThinking(thinking.isValid() && thinking.toBool());
    assignDeepSeekEffort(stringOr(QStringLiteral("deepSeekEffort"), QStringLiteral("low")));
}

// Choosing the present back end again returns early, so it does not interrupt a running session.
void BackendSettings::setASRBackend(ASRBackend backend) {
    if (backend == asrBackend()) {
        return;
    }
    assignAsrBackend(backend);
    Preferences::setValue(QStringLiteral("asrBackend"), AppStateFields::rawValue(backend));
    hooks_.asrBackendChosen(backend);
    sessionLog(QStringLiteral("asr backend: ") + AppStateFields::rawValue(backend));
    hooks_.restartCapture();
}

void BackendSettings::setRemoteASRURL(const QString& url) {
    if (url == remoteASRURL()) {
        return;
    }
    assignRemoteASRURL(url);
    Preferences::setValue(QStringLiteral("remoteASRURL"), url);
    hooks_.clearASRTest();
}

void BackendSettings::setRemoteASRModel(const QString& model) {
    if (model == remoteASRModel()) {
        return;
    }
    assignRemoteASRModel(model);
    Preferences::setValue(QStringLiteral("remoteASRModel"), model);
    hooks_.clearASRTest();
}

// Editing raises the flag that storeEditedKeys() looks at, so it has to come first. A cloud key
// still waiting to be stored is written by the same call.
void BackendSettings::setRemoteASRKey(const QString& key) {
    editRemoteASRKey(key);
    storeEditedKeys();
}

void BackendSettings::editRemoteASRKey(const QString& key) {
    assignRemoteASRKey(key);
    remoteKeyEdited_ = true;
    hooks_.clearASRTest();
}

// There is no early return for equal values: choosing the preset already in use still asks for a
// restart. That request comes last, after both values are set.
void BackendSettings::applyRemoteASRPreset(const QString& url, const QString& model) {
    // A result about the previous address must not stand under the new one.
    if (url != remoteASRURL()) {
        hooks_.clearASRTest();
    }
    assignRemoteASRURL(url);
    Preferences::setValue(QStringLiteral("remoteASRURL"), url);
    assignRemoteASRModel(model);
    Preferences::setValue(QStringLiteral("remoteASRModel"), model);
    hooks_.restartCapture();
}

void BackendSettings::setLLMBackend(LLMBackend backend) {
    // The parameter hides the property's getter of the same name, hence the explicit this.
    if (backend == this->backend()) {
        return;
    }
    assignBackend(backend);
    Preferences::setValue(QStringLiteral("llmBackend"), AppStateFields::rawValue(backend));
    hooks_.clearLLMTest();
    hooks_.rebuildLLMClient();
    if (backend == LLMBackend::DeepSeek) {
        hooks_.checkCloudAvailability();
    } else {
        hooks_.refreshOllama();
    }
    sessionLog(QStringLiteral("llm backend: ") + AppStateFields::rawValue(backend));
}

// Blank text is ignored and the earlier model stays; " abc " is compared and stored as "abc".
void BackendSettings::setOllamaModel(const QString& model) {
    const QString trimmed = model.trimmed();
    if (trimmed.isEmpty() || trimmed == ollamaModel()) {
        return;
    }
    storeOllamaModel(trimmed);
    hooks_.clearLLMTest();
    // With the cloud in use the name is just stored. setLLMBackend() rebuilds the client and
    // refreshes the daemon's side when the user switches back.
    if (backend() == LLMBackend::DeepSeek) {
        return;
    }
    hooks_.rebuildLLMClient();
    hooks_.refreshOllama();
}

void BackendSettings::storeOllamaModel(const QString& model) {
    assignOllamaModel(model);
    Preferences::setValue(QStringLiteral("ollamaModel"), model);
}

// The common last step of the cloud setters. While Ollama is selected no client is rebuilt; the
// values wait in the properties until setLLMBackend() asks for one.
void BackendSettings::cloudSettingChanged() {
    if (backend() == LLMBackend::DeepSeek) {
        hooks_.rebuildLLMClient();
    }
}

void BackendSettings::setCloudBaseURL(const QString& url) {
    assignCloudBaseURL(url);
    Preferences::setValue(QStringLiteral("cloudBaseURL"), url);
    cloudSettingChanged();
}

void BackendSettings::setDeepSeekKey(const QString& key) {
    editDeepSeekKey(key);
    storeEditedKeys();
}

void BackendSettings::editDeepSeekKey(const QString& key) {
    assignDeepSeekKey(key);
    cloudKeyEdited_ = true;
    cloudSettingChanged();
}

// std::exchange reads and lowers the flag in one step, so a second call without a further edit
// writes nothing. The flag falls before the outcome is known: after a failed write the key has to
// be edited again to be written again.
void BackendSettings::storeEditedKeys() {
    if (std::exchange(cloudKeyEdited_, false)) {
        storeSecret(deepSeekKey(), QString::fromLatin1(CredentialVault::cloudAPIKey));
    }
    if (std::exchange(remoteKeyEdited_, false)) {
        storeSecret(remoteASRKey(), QString::fromLatin1(CredentialVault::remoteASRKey));
    }
}

bool BackendSettings::waitForKeyWrites(std::chrono::steady_clock::time_point deadline) {
    // A deadline that passed 1 ms ago gives -1, which waitForDone() takes as no time limit at all.
    // Raised to 0, it just reports whether the pool is already done.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return vaultWrites().waitForDone(
        int(std::max<std::chrono::milliseconds::rep>(0, left.count())));
}

void BackendSettings::setDeepSeekModel(const QString& model) {
    assignDeepSeekModel(model);
    Preferences::setValue(QStringLiteral("deepSeekModel"), model);
    cloudSettingChanged();
}

void BackendSettings::setDeepSeekThinking(bool thinking) {
    assignDeepSeekThinking(thinking);
    Preferences::setValue(QStringLiteral("deepSeekThinking"), thinking);
    cloudSettingChanged();
}

void BackendSettings::setDeepSeekEffort(const QString& effort) {
    assignDeepSeekEffort(effort);
    Preferences::setValue(QStringLiteral("deepSeekEffort"), effort);
    cloudSettingChanged();
}

bool BackendSettings::isCloudAddressUsable() const {
    return DeepSeekClient::resolveBaseURL(cloudBaseURL()).has_value();
}

// The worker gets its own copies of the value and the account and does not touch this object.
// Preferences and hooks are used in the continuation, on the main thread.
void BackendSettings::storeSecret(const QString& value, const QString& account) {
    const auto write = QtConcurrent::run(
        &vaultWrites(), [value, account] { return CredentialVault::set(value, account); });
    continueOnMainThread(this, write, [this, account](bool saved) {
        const bool cloud = account == QLatin1String(CredentialVault::cloudAPIKey);
        if (saved) {
            // Only now is the vault's copy the one that counts: an older
            // key kept in the preferences would otherwise come back.
            if (cloud) {
                Preferences::remove(legacyCloudKeyPreference);
            }
            return;
        }
        // The property still holds the key after a failed write, so it stays usable in this run.
        // The log names the account and not the key.
        sessionLog(QStringLiteral("vault write failed: ") + account);
        hooks_.showNotice(
            cloud ? QStringLiteral("API Key 未能保存到桌面密钥环（本次运行内仍有效），"
                                   "请确认密钥环已解锁可用后重新填写。")
                  : QStringLiteral("语音接口密钥未能保存到桌面密钥环（本次运行内仍有效），"
                                   "请确认密钥环已解锁可用后重新填写。"));
    });
}
