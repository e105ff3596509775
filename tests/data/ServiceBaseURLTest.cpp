#include "data/ServiceBaseURL.h"
#include "data/Preferences.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* stored; // nullptr: key absent
    const char* vendor; // nullptr: none
    const char* effective;
};

class ServiceBaseURLTest : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override {
        Preferences::remove(QString::fromLatin1(ServiceBaseURL::preferenceKey));
    }
};

} // namespace

TEST_P(ServiceBaseURLTest, NormalisesTheStoredValue) {
    const Case c = GetParam();
    const QString key = QString::fromLatin1(ServiceBaseURL::preferenceKey);
    if (c.stored) {
        Preferences::setValue(key, QString::fromUtf8(c.stored));
    } else {
        Preferences::remove(key);
    }
    const QString builtIn = ServiceBaseURL::builtInDefault();
    auto expand = [&](const char* s) {
        return QString::fromUtf8(s).replace(QStringLiteral("<default>"), builtIn);
    };

    const auto vendor = ServiceBaseURL::vendorServiceBaseURL();
    if (c.vendor) {
        ASSERT_TRUE(vendor.has_value());
        EXPECT_EQ(vendor->toString(), expand(c.vendor));
    } else {
        EXPECT_FALSE(vendor.has_value()) << vendor->toString().toStdString();
    }
    EXPECT_EQ(ServiceBaseURL::serviceBaseURL().toString(), expand(c.effective));
    EXPECT_FALSE(ServiceBaseURL::serviceBaseURL().toString().endsWith(QLatin1Char('/')));
}

INSTANTIATE_TEST_SUITE_P(
    Values, ServiceBaseURLTest,
    ::testing::Values(
        Case{nullptr, "<default>", "<default>"}, Case{"", "<default>", "<default>"},
        Case{" \n\t ", "<default>", "<default>"},
        Case{"https://svc.example.com", "https://svc.example.com", "https://svc.example.com"},
        Case{"https://svc.example.com/", "https://svc.example.com", "https://svc.example.com"},
        Case{" https://svc.example.com/// \n", "https://svc.example.com",
             "https://svc.example.com"},
        Case{"https://svc.example.com/base/", "https://svc.example.com/base",
             "https://svc.example.com/base"},
        Case{"///", nullptr, "http://127.0.0.1:8787"},
        Case{"example", nullptr, "http://127.0.0.1:8787"},
        Case{"localhost:8080", nullptr, "http://127.0.0.1:8787"},
        Case{"http://[broken", nullptr, "http://127.0.0.1:8787"}));

TEST(ServiceBaseURLDefault, BuiltInDefaultIsAnHttpsSiteRoot) {
    const QUrl url(ServiceBaseURL::builtInDefault());
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_FALSE(url.host().isEmpty());
    EXPECT_TRUE(url.path().isEmpty());
}
