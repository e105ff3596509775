#include "ui/components/Icons.h"

#include <QFontDatabase>
#include <QLoggingCategory>
#include <QQmlEngine>

Q_LOGGING_CATEGORY(lcIcons, "quillmere.ui.icons")

namespace {

// name, Material icon (by its name in the font) as a code point.
constexpr Icons::Entry entries[] = {
    {"checkmark", 0xe5ca},                        // check
    {"checkmark.circle.fill", 0xe86c},            // check_circle
    {"circle", 0xe836},                           // radio_button_unchecked
    {"largecircle.fill.circle", 0xe837},          // radio_button_checked
    {"checkmark.seal", 0xef76},                   // verified
    {"chevron.right", 0xe5cc},                    // chevron_right
    {"chevron.down", 0xe5cf},                     // expand_more
    {"chevron.up", 0xe5ce},                       // expand_less
    {"chevron.up.chevron.down", 0xe5d7},          // unfold_more
    {"character.book.closed", 0xea19},            // menu_book
    {"character.book.closed.fill", 0xe865},       // book
    {"xmark", 0xe5cd},                            // close
    {"xmark.circle.fill", 0xe5c9},                // cancel
    {"person.2.wave.2.fill", 0xf233},             // groups
    {"arrow.down.circle.fill", 0xf000},           // download_for_offline
    {"exclamationmark.triangle.fill", 0xe002},    // warning
    {"exclamationmark.octagon.fill", 0xe160},     // report
    {"doc.on.doc", 0xe14d},                       // content_copy
    {"clock.arrow.circlepath", 0xe889},           // history
    {"arrow.uturn.backward", 0xe166},             // undo
    {"arrow.uturn.backward.circle.fill", 0xe9d8}, // replay_circle_filled
    {"arrow.clockwise", 0xe5d5},                  // refresh
    {"waveform", 0xe1b8},                         // graphic_eq
    {"waveform.and.mic", 0xe8c8},                 // settings_voice
    {"waveform.badge.magnifyingglass", 0xf02f},   // manage_search
    {"text.alignleft", 0xe236},                   // format_align_left
    {"stop.fill", 0xe047},                        // stop
    {"square.and.pencil", 0xe745},                // edit_note
    {"square.and.arrow.up", 0xe6b8},              // ios_share
    {"speaker.wave.2.fill", 0xe050},              // volume_up
    {"sparkles", 0xe65f},                         // auto_awesome
    {"sparkles.rectangle.stack", 0xe661},         // auto_awesome_motion
    {"pin", 0xf10d},                              // push_pin (the font has no outline form)
    {"pin.fill", 0xf10d},                         // push_pin
    {"network.badge.shield.half.filled", 0xe32a}, // security
    {"lock.shield", 0xe897},                      // lock
    {"key.horizontal", 0xe0da},                   // vpn_key
    {"mic.fill", 0xe029},                         // mic
    {"mic.and.signal.meter.fill", 0xef5a},        // mic_external_on
    {"menubar.arrow.up.rectangle", 0xe25a},       // vertical_align_top
    {"macwindow.on.rectangle", 0xe911},           // picture_in_picture_alt
    {"info.circle", 0xe88f},                      // info_outline
    {"info.circle.fill", 0xe88e},                 // info
    {"gearshape.fill", 0xe8b8},                   // settings
    {"eye", 0xe8f4},                              // visibility
    {"eye.slash", 0xe8f5},                        // visibility_off
    {"ellipsis", 0xe5d3},                         // more_horiz
    {"ellipsis.circle", 0xe5d3},                  // more_horiz
    {"bolt.horizontal.circle.fill", 0xe932},      // offline_bolt
    {"globe", 0xe894},                            // language
    {"magnifyingglass", 0xe8b6},                  // search
    {"plus", 0xe145},                             // add
    {"trash", 0xe92e},                            // delete_outline
    {"pencil", 0xe3c9},                           // edit
};

constexpr auto fontFamily = "Material Icons";
constexpr auto fontFile = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

} // namespace

Icons* Icons::create(QQmlEngine*, QJSEngine*) {
    auto* icons = new Icons;
    QQmlEngine::setObjectOwnership(icons, QQmlEngine::JavaScriptOwnership);
    return icons;
}

std::span<const Icons::Entry> Icons::table() {
    return entries;
}

QString Icons::family() {
    static const QString loaded = [] {
        const QString wanted = QString::fromLatin1(fontFamily);
        if (QFontDatabase::hasFamily(wanted)) {
            return wanted;
        }
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(fontFile));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (families.isEmpty()) {
            qCWarning(lcIcons) << "icon font missing:" << fontFile;
            return wanted;
        }
        return families.constFirst();
    }();
    return loaded;
}

QString Icons::glyph(const QString& name) {
    if (name.isEmpty()) {
        return {};
    }
    for (const Entry& entry : entries) {
        if (name == QLatin1String(entry.name)) {
            return QString(QChar(entry.codepoint));
        }
    }
    qCWarning(lcIcons) << "no icon named" << name;
    return {};
}
