/*
 * Builds the production environment: live() fills a fresh AppEnvironment with the system clock,
 * addresses, capture, recogniser and desktop parts, and leaves the view seams and test overrides
 * at their defaults. The language-model client is stored as a factory, so nothing connects here;
 * each call builds a client from the settings passed to it.
 */
#include "app/AppEnvironment.h"

#include "app/DesktopPort.h"
#include "app/LiveCaptureBackend.h"
#include "app/LiveRecognizerFactory.h"
#include "app/LoginItem.h"
#include "app/SystemPermissions.h"
#include "llm/DeepSeekClient.h"
#include "llm/OllamaClient.h"
#include "platform/AutostartEntry.h"
#include "platform/BundleResources.h"

#include <QCoreApplication>

namespace {

std::shared_ptr<const LLMClient> makeRealClient(const LLMClientSettings& settings) {
    if (settings.backend == StateEnums::LLMBackend::DeepSeek) {
        return std::make_shared<DeepSeekClient>(
            settings.deepSeekKey, settings.cloudBaseURL, settings.deepSeekModel,
            settings.deepSeekThinking, settings.deepSeekEffort,
            settings.cloudDefaultBaseURL.value_or(
                QUrl(QString::fromLatin1(DeepSeekClient::defaultBaseURL))));
    }
    // Every backend value other than DeepSeek ends here, so a new one needs its own branch above.
    return std::make_shared<OllamaClient>(settings.ollamaModel, settings.ollamaBaseURL);
}

// The desktop's autostart entry, naming the program by its path.
class AutostartLoginItem final : public LoginItem {
public:
    explicit AutostartLoginItem(QString executable) : executable_(std::move(executable)) {}
    bool isEnabled() const override { return AutostartEntry::isEnabled(); }
    std::expected<void, QString> setEnabled(bool enabled) override {
        return enabled ? AutostartEntry::enable(executable_) : AutostartEntry::disable();
    }

private:
    QString executable_;
};

} // namespace

AppEnvironment AppEnvironment::live() {
    AppEnvironment env;
    env.now = [] { return QDateTime::currentDateTime(); };
    const QString resources = BundleResources::resourcesDir();
    // An empty path leaves the optional unset, so readers test for absence only.
    if (!resources.isEmpty()) {
        env.resourcesDir = resources;
    }
    env.ollamaBaseURL = defaultOllamaBaseURL();
    env.makeLLMClient = makeRealClient;
    env.captures = std::make_shared<LiveCaptureBackend>();
    env.recognizers = std::make_shared<LiveRecognizerFactory>();
    env.permissions = SystemPermissions::granted();
    env.desktop = DesktopPort::live();
    // Qt knows the program's path only once an application object exists; without one the path
    // stays empty.
    if (QCoreApplication::instance() != nullptr) {
        env.executablePath = QCoreApplication::applicationFilePath();
    }
    // Comes after executablePath is set: the login item keeps its own copy, which later changes to
    // env do not reach.
    env.loginItem = std::make_shared<AutostartLoginItem>(env.executablePath);
    return env;
}
