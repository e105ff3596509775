#include "data/ServiceBaseURL.h"
#include "data/Preferences.h"
#include "support/QtPrinters.h"
#include "support/SettingsFile.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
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

QString expand(const char* s) {
    return QString::fromUtf8(s).replace(QStringLiteral("<default>"),
                                        ServiceBaseURL::builtInDefault());
}

void expectResolved(const char* vendor, const char* effective) {
    const auto got = ServiceBaseURL::vendorServiceBaseURL();
    if (vendor) {
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->toString(), expand(vendor));
    } else {
        EXPECT_FALSE(got.has_value()) << got->toString().toStdString();
    }
    EXPECT_EQ(ServiceBaseURL::serviceBaseURL().toString(), expand(effective));
    EXPECT_FALSE(ServiceBaseURL::serviceBaseURL().toString().endsWith(QLatin1Char('/')));
}

} // namespace

TEST_P(ServiceBaseURLTest, NormalisesTheStoredValue) {
    const Case c = GetParam();
    const QString key = QString::fromLatin1(ServiceBaseURL::preferenceKey);
    if (c.stored) {
        Preferences::setValue(key, QString::fromUtf8(c.stored));
    } else {
        Preferences::remove(key);
    }
    expectResolved(c.vendor, c.effective);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ServiceBaseURLTest,
    ::testing::Values(Case{"absent", nullptr, "<default>", "<default>"},
                      Case{"empty", "", "<default>", "<default>"},
                      Case{"whiteSpace", " \n\t ", "<default>", "<default>"},
                      Case{"plain", "https://svc.example.com", "https://svc.example.com",
                           "https://svc.example.com"},
                      Case{"trailingSlash", "https://svc.example.com/", "https://svc.example.com",
                           "https://svc.example.com"},
                      Case{"spacesAndSlashes", " https://svc.example.com/// \n",
                           "https://svc.example.com", "https://svc.example.com"},
                      Case{"path", "https://svc.example.com/base/", "https://svc.example.com/base",
                           "https://svc.example.com/base"},
                      Case{"commaInPath", "https://svc.example.com/a,b",
                           "https://svc.example.com/a,b", "https://svc.example.com/a,b"},
                      Case{"onlySlashes", "///", nullptr, "http://127.0.0.1:8787"},
                      Case{"bareWord", "example", nullptr, "http://127.0.0.1:8787"},
                      Case{"hostAndPortWithoutScheme", "localhost:8080", nullptr,
                           "http://127.0.0.1:8787"},
                      Case{"unparsable", "http://[broken", nullptr, "http://127.0.0.1:8787"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The setting is written by hand into the settings file, where an unquoted
// comma would make a list of it: it still reads as the text on its line.
TEST(ServiceBaseURLByHand, ReadsTheLineAsItWasWritten) {
    struct HandCase {
        const char* line;
        const char* vendor;
        const char* effective;
    };
    const HandCase cases[] = {
        {"qmServiceBaseURL=https://svc.example.com/a,b/", "https://svc.example.com/a,b",
         "https://svc.example.com/a,b"},
        // The space after the comma is part of the text, and a URL has none.
        {"qmServiceBaseURL = https://svc.example.com/a, b", nullptr, "http://127.0.0.1:8787"},
        {"qmServiceBaseURL=\"https://svc.example.com/q,r\"", "https://svc.example.com/q,r",
         "https://svc.example.com/q,r"},
        {"qmServiceBaseURL=https://svc.example.com/x", "https://svc.example.com/x",
         "https://svc.example.com/x"},
        {"qmServiceBaseURL=,", nullptr, "http://127.0.0.1:8787"},
    };
    for (const HandCase& c : cases) {
        SCOPED_TRACE(c.line);
        // A comma-separated value of the same key in another section is not it.
        ASSERT_TRUE(
            SettingsFile::writeByHand(QByteArray("[General]\n") + c.line +
                                      "\n[Other]\nqmServiceBaseURL=https://no.example,x\n"));
        expectResolved(c.vendor, c.effective);
    }
    Preferences::remove(QString::fromLatin1(ServiceBaseURL::preferenceKey));
}

TEST(ServiceBaseURLDefault, BuiltInDefaultIsAnHttpsSiteRoot) {
    const QUrl url(ServiceBaseURL::builtInDefault());
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_FALSE(url.host().isEmpty());
    EXPECT_TRUE(url.path().isEmpty());
}

// A build made without a service carries the reserved ".invalid" placeholder:
// then there is nothing to check and no manual, wherever the address comes
// from. Any other address counts, the loopback fallback of a broken value too.
TEST(ServiceBaseURLConfigured, ThePlaceholderDomainMeansNoService) {
    const QString key = QString::fromLatin1(ServiceBaseURL::preferenceKey);
    const struct {
        const char* stored;
        bool configured;
    } cases[] = {
        {"https://quillmere.invalid", false},
        {"https://updates.Quillmere.INVALID/", false},
        {"http://invalid", false},
        {"https://svc.example.com", true},
        {"https://invalid.example.com", true},
        {"http://127.0.0.1:8787", true},
        {"///", true}, // the loopback fallback
    };
    for (const auto& c : cases) {
        Preferences::setValue(key, QString::fromUtf8(c.stored));
        EXPECT_EQ(ServiceBaseURL::isConfigured(), c.configured) << c.stored;
    }
    Preferences::remove(key);
    EXPECT_EQ(ServiceBaseURL::isConfigured(),
              !ServiceBaseURL::isPlaceholder(ServiceBaseURL::serviceBaseURL()) &&
                  !ServiceBaseURL::builtInDefault().isEmpty());
}
