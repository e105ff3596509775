// Gives every test program of this folder a data folder (so session-log lines
// are written and can be read back) and checks after every test that the test
// API key never reached the log, in any form.
#include "LLMTestSupport.h"

#include "data/DataFolder.h"

#include <QFile>

QString sessionLogText() {
    QFile file(DataFolder::filePath(QStringLiteral("session.log")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

namespace {

class KeyNeverLogged : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(DataFolder::ensureExists()); }
    void TearDown() override {
        const QString key = QString::fromLatin1(testApiKey);
        const QString log = sessionLogText();
        EXPECT_FALSE(log.contains(key)) << "the API key reached the session log";
        EXPECT_FALSE(log.contains(QString::fromLatin1(key.toUtf8().toBase64())));
        EXPECT_FALSE(log.contains(key.mid(3, 12)));
    }
};

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new KeyNeverLogged);

} // namespace
