// Every test program runs against its own empty data, config and cache
// folders, so nothing reads or writes the real user's files.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtGlobal>

#if defined(QUILLMERE_TEST_WIDGETS)
#include <QApplication>
using TestApplication = QApplication;
#elif defined(QUILLMERE_TEST_GUI)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir home;
    if (!home.isValid()) {
        return 2;
    }
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString dir = home.path() + QLatin1Char('/') + QString::fromLatin1(var);
        qputenv(var, dir.toUtf8());
    }
#ifdef QUILLMERE_TEST_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#endif
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
