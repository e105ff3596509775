/*
 * Maps the dotted names the views use to characters of an icon font and finds the family to draw
 * them with. A view needs both halves: glyph() gives the text and family() the font in which that
 * text looks like an icon. Everything but create() works without an instance, so C++ callers can
 * use the table directly; the object exists only to give QML a singleton.
 */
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
    {"pin", 0xe883},      // flip_to_front (push_pin has no outline form)
    {"pin.fill", 0xf10d}, // push_pin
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
    {"cloud.fill", 0xe2bd},                       // cloud
    {"desktopcomputer", 0xe30c},                  // desktop_windows
    {"text.book.closed.fill", 0xe666},            // auto_stories
    {"wand.and.stars", 0xe663},                   // auto_fix_high
    {"doc.richtext.fill", 0xef42},                // article
    {"questionmark.circle.fill", 0xe887},         // help
    {"headphones", 0xf01f},                       // headphones
    // The scene presets' cards.
    {"server.rack", 0xe875},                      // dns
    {"cpu", 0xe322},                              // memory
    {"cylinder.split.1x2", 0xe1db},               // storage
    {"chart.line.uptrend.xyaxis", 0xe8e5},        // trending_up
    {"signature", 0xe90e},                        // gavel
    {"globe.asia.australia", 0xe80b},             // public
    {"shippingbox", 0xe558},                      // local_shipping
    {"cross.case", 0xf109},                       // medical_services
    {"car.side.front.open", 0xe531},              // directions_car
    {"link.circle", 0xe157},                      // link
    {"gamecontroller", 0xea28},                   // sports_esports
    {"person.2.wave.2", 0xf233},                  // groups
    {"graduationcap", 0xe80c},                    // school
};

// Used both to look for an installed font and as the answer when loading fails. The file is tried
// only if no family of this name is known.
constexpr auto fontFamily = "Material Icons";
constexpr auto fontFile = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

} // namespace

Icons* Icons::create(QQmlEngine*, QJSEngine*) {
    // The QML engine calls this for its singleton. The object has no parent, so ownership is
    // handed to the engine, which deletes it. It carries no state, so a second engine can have its
    // own instance.
    auto* icons = new Icons;
    QQmlEngine::setObjectOwnership(icons, QQmlEngine::JavaScriptOwnership);
    return icons;
}

std::span<const Icons::Entry> Icons::table() {
    // The span views a constant array with static storage, so it stays valid for the whole run and
    // callers need not copy it.
    return entries;
}

QString Icons::family() {
    // The lambda runs on the first call only and its result is kept, a failure included: the
    // warning appears once and the file is not tried again. That first call needs a running GUI
    // application, as the font database does.
    static const QString loaded = [] {
        const QString wanted = QString::fromLatin1(fontFamily);
        if (QFontDatabase::hasFamily(wanted)) {
            return wanted;
        }
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(fontFile));
        // addApplicationFont() returns -1 when it cannot load the file; the list then stays empty
        // and joins the case of a font without families.
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (families.isEmpty()) {
            qCWarning(lcIcons) << "icon font missing:" << fontFile;
            // The wanted name is returned even so, which keeps the property non-empty; Qt then
            // substitutes another font for the text.
            return wanted;
        }
        // The name the file itself reports is used, since text is matched to a font by that and
        // not by the constant above.
        return families.constFirst();
    }();
    return loaded;
}

QString Icons::glyph(const QString& name) {
    // An empty name counts as no icon wanted, so it gets no warning.
    if (name.isEmpty()) {
        return {};
    }
    // A linear search in table order: the match is exact and case-sensitive, and of two equal
    // names the first would win. "pin" gives the single character U+E883, while "Pin" falls
    // through to the warning.
    for (const Entry& entry : entries) {
        if (name == QLatin1String(entry.name)) {
            // One QChar is enough because an entry's code point is a char16_t; an icon above
            // U+FFFF would need a wider field and a surrogate pair here.
            return QString(QChar(entry.codepoint));
        }
    }
    // Logged on every call, so a misspelt name in a view shows up in the log while the view gets
    // empty text.
    qCWarning(lcIcons) << "no icon named" << name;
    return {};
}
