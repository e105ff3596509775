// Pictures of every window in the light and the dark appearance, from fixed
// scenes on a state of fakes. Usage: quillmere_screenshots [output folder]
// [part of the scenes' names, to picture only those].
#include "AppHarness.h"
#include "Screenshots.h"
#include "app/WindowController.h"
#include "ui/components/Appearance.h"
#include "ui/components/Theme.h"
#include "ui/shell/DesktopShell.h"
#include "ui/shell/DetachedPanelController.h"
#include "ui/shell/PopupController.h"
#include "ui/shell/QuillmereQmlPlugins.h"
#include "ui/shell/SettingsWindowManager.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTextStream>

#include <algorithm>
#include <functional>

// The gallery module is linked in as a static QML plugin. Nothing in C++ refers to it otherwise,
// so without this line the linker could drop it and the scenes that load their window from that
// module would fail.
Q_IMPORT_QML_PLUGIN(Quillmere_GalleryPlugin)

namespace Screenshots {

namespace {

// A local static, because scenes are added while other translation units initialise their globals,
// in no fixed order. It is built on first use, whichever unit comes first; a plain global might
// not exist yet.
std::vector<Scene>& registry() {
    static std::vector<Scene> scenes;
    return scenes;
}

} // namespace

// Returns a value just so that a scene source can call it from the initialiser of a global. Scenes
// of one call stay in order; the order between sources is up to the linker.
bool add(std::vector<Scene> scenes) {
    for (Scene& scene : scenes) {
        registry().push_back(std::move(scene));
    }
    return true;
}

const std::vector<Scene>& all() {
    return registry();
}

// Searches depth first from the content item and returns the first match, or null. Hidden items
// are found too, so a caller that needs a visible one has to check. With repeated names, as in
// list rows, the first in child order wins.
QQuickItem* named(QQuickWindow& window, const QString& objectName) {
    const std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
        if (item->objectName() == objectName) {
            return item;
        }
        for (QQuickItem* child : item->childItems()) {
            if (QQuickItem* found = find(child)) {
                return found;
            }
        }
        return nullptr;
    };
    return find(window.contentItem());
}

// sendEvent delivers at once and does not take ownership, so both events can live on the stack.
// They go to the window, which passes them on to the item with the focus.
void pressKey(QQuickWindow& window, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QGuiApplication::sendEvent(&window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QGuiApplication::sendEvent(&window, &release);
}

// Looks before it presses, so an item that already has the focus costs no Tab. The limit of 120
// presses ends the search when the focus goes round without ever reaching the name.
bool tabTo(QQuickWindow& window, const QString& objectName) {
    for (int presses = 0; presses < 120; ++presses) {
        if (window.activeFocusItem() != nullptr &&
            window.activeFocusItem()->objectName() == objectName) {
            return true;
        }
        pressKey(window, Qt::Key_Tab);
    }
    return false;
}

} // namespace Screenshots

namespace {

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

// What a user would see as a broken layout: in every column layout, a shown
// child reaching into the next one or past the column's own bottom (a
// column squeezed below what it holds).
QStringList layoutFaults(QQuickItem* root) {
    QStringList faults;
    const auto describe = [](const QQuickItem* item) {
        // QML gives its types generated class names; cutting at the first underscore turns
        // "Card_QMLTYPE_12" into "Card". The object name follows in quotes if there is one.
        return QString::fromLatin1(item->metaObject()->className())
                   .section(QLatin1Char('_'), 0, 0) +
               (item->objectName().isEmpty() ? QString()
                                             : QStringLiteral(" \"") + item->objectName() + u'"');
    };
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible()) {
            return;
        }
        // Compared by prefix, because a layout declared in QML with properties of its own gets a
        // suffix to its class name.
        if (QString::fromLatin1(item->metaObject()->className())
                .startsWith(QLatin1String("QQuickColumnLayout"))) {
            QList<QQuickItem*> shown;
            for (QQuickItem* child : item->childItems()) {
                // Items of no width, such as a Repeater, are children as well but take up no place
                // in the column.
                if (child->isVisible() && child->width() > 0) {
                    shown << child;
                }
            }
            for (qsizetype i = 0; i + 1 < shown.size(); ++i) {
                // Compares neighbours, relying on child order being top to bottom. Half a pixel is
                // allowed for rounding: a child ending at 40 may be followed by one at 39.6, but
                // one at 39 counts as an overlap.
                if (shown[i]->y() + shown[i]->height() > shown[i + 1]->y() + 0.5) {
                    faults << describe(shown[i]) + QStringLiteral(" overlaps ") +
                                  describe(shown[i + 1]);
                }
            }
            if (!shown.isEmpty() &&
                shown.last()->y() + shown.last()->height() > item->height() + 0.5) {
                faults << describe(shown.last()) +
                              QStringLiteral(" reaches past the bottom of its column");
            }
        }
        for (QQuickItem* child : item->childItems()) {
            walk(child);
        }
    };
    walk(root);
    return faults;
}

// The window a scene shows, and the size it must have.
struct Shown {
    QQuickWindow* window = nullptr;
    QSize size;
};

// Returns a pointer that does not own the window. Just the Qml case fills `own`, which the caller
// must keep until the picture is taken; the other windows belong to the shell or its manager. A
// null window is reported as a failure by the caller.
Shown show(const Screenshots::Scene& scene, DesktopShell& shell, AppState& state,
           std::unique_ptr<QQuickWindow>& own) {
    using Screenshots::Window;
    switch (scene.window) {
    case Window::Popup:
        state.windows()->setWindowMode(AppState::WindowMode::Popover);
        return {shell.popup()->window(), QSize(PopupController::width, PopupController::height)};
    case Window::Detached:
        // Always on top when the scene asks for it, as the panel's detach does.
        state.windows()->setWindowMode(state.windows()->detachedAlwaysOnTop()
                                           ? AppState::WindowMode::Floating
                                           : AppState::WindowMode::Normal);
        return {shell.detached() ? shell.detached()->window() : nullptr, QSize(360, 520)};
    case Window::Settings: {
        // Nothing here opens the settings, so the seed of such a scene must have done it.
        auto* manager = dynamic_cast<SettingsWindowManager*>(state.windows()->windowManager());
        return {manager ? manager->window() : nullptr, SettingsWindowManager::size};
    }
    case Window::Qml: {
        QQmlComponent component(&shell.engine(), scene.qml);
        if (!component.isReady()) {
            out() << component.errorString() << '\n';
            return {};
        }
        // The state is passed as an initial property so that it is there when the bindings are
        // first evaluated. If the root object isn't a window, the cast gives null and so does the
        // result.
        own.reset(qobject_cast<QQuickWindow*>(
            component.createWithInitialProperties({{QStringLiteral("state"), QVariant::fromValue(&state)}})));
        if (own) {
            own->resize(scene.size);
            own->show();
        }
        return {own.get(), scene.size};
    }
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    // Qt reads these variables while the application object is constructed, so they have to be set
    // before it.
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    qputenv("QT_QUICK_BACKEND", QByteArray("software"));
    // Pictures at twice the logical size, so small text can be read.
    qputenv("QT_SCALE_FACTOR", QByteArray("2"));
    QGuiApplication app(argc, argv);
    Theme::preferChineseFace();
    const QStringList args = QCoreApplication::arguments();
    const QString folder = args.size() > 1 ? args[1] : QDir::currentPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    const QString only = args.size() > 2 ? args[2] : QString();

    int wrong = 0;
    for (const auto& [scheme, suffix] : {std::pair{Appearance::Scheme::Light, QStringLiteral("light")},
                                         std::pair{Appearance::Scheme::Dark, QStringLiteral("dark")}}) {
        Appearance::instance().setOverride(scheme);
        for (const Screenshots::Scene& scene : Screenshots::all()) {
            if (!scene.name.contains(only)) {
                continue;
            }
            // The font belongs to the whole application. It is remembered here and put back at the
            // end of the round, so a scene with a larger one doesn't affect the next.
            const QFont desktopFont = QGuiApplication::font();
            if (scene.desktopFontPixels > 0) {
                QFont larger = desktopFont;
                larger.setPixelSize(int(scene.desktopFontPixels));
                QGuiApplication::setFont(larger);
            }
            // Each picture gets its own harness, shell and state. The shell is attached before the
            // seed runs, since some seeds already open the settings window.
            AppHarness harness;
            auto shell = std::make_shared<DesktopShell>(DesktopShell::Options{.useTray = false});
            AppState& state = harness.make([&](AppEnvironment& env) { env.shell = shell; });
            shell->attach(state.viewParts());
            if (scene.seed) {
                scene.seed(state);
            }
            std::unique_ptr<QQuickWindow> own;
            const Shown shown = show(scene, *shell, state, own);
            const QString file = folder + QLatin1Char('/') + scene.name + QLatin1Char('-') + suffix + ".png";
            if (shown.window == nullptr) {
                out() << "FAIL " << file << ": no window\n";
                ++wrong;
            } else {
                // Waits at most two seconds; the picture is attempted even if the window was never
                // exposed.
                waitUntil([&] { return shown.window->isExposed(); }, 2000);
                // What showing a window starts (the panel's refreshes, a
                // layout that a removed banner changed) settles first.
                waitUntil([] { return false; }, 100);
                if (scene.afterShown) {
                    scene.afterShown(state);
                    waitUntil([] { return false; }, 150);
                }
                if (scene.prepare) {
                    scene.prepare(*shown.window);
                    waitUntil([] { return false; }, 150);
                }
                const QImage image = shown.window->grabWindow();
                // At a pixel ratio of 2, the detached panel's 360 by 520 must give an image of 720
                // by 1040.
                const QSize expected = shown.size * shown.window->devicePixelRatio();
                // Saved before the checks, so a failing picture can be looked at too.
                image.save(file);
                const QStringList faults = layoutFaults(shown.window->contentItem());
                // The checks exclude each other, so a picture adds at most one to `wrong` and the
                // total at the end holds.
                if (!faults.isEmpty()) {
                    out() << "FAIL " << file << ": " << faults.join(QStringLiteral("; ")) << '\n';
                    ++wrong;
                } else if (image.size() != expected) {
                    out() << "FAIL " << file << ": " << image.width() << "x" << image.height() << ", want "
                          << expected.width() << "x" << expected.height() << '\n';
                    ++wrong;
                } else {
                    out() << "saved " << file << '\n';
                }
            }
            // Order matters: the scene's own window was created by the shell's engine and uses the
            // state, so it goes first, then the shell, then the harness with the state.
            own.reset();
            shell->shutDown();
            harness.destroy();
            QGuiApplication::setFont(desktopFont);
        }
    }
    // Each matching scene is pictured twice. Three scenes with one failing in dark give 6 - 1 = 5
    // passed and 1 failed, and an exit code of 1.
    const auto pictured = std::count_if(Screenshots::all().begin(), Screenshots::all().end(),
                                        [&only](const auto& scene) { return scene.name.contains(only); });
    out() << pictured * 2 - wrong << " passed, " << wrong << " failed\n";
    return wrong == 0 ? 0 : 1;
}
