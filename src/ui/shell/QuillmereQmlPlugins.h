#pragma once

// The view modules are static libraries: a program that loads them imports
// their plugins once, by including this header in one source file.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quillmere_ComponentsPlugin)
Q_IMPORT_QML_PLUGIN(Quillmere_PanelPlugin)
Q_IMPORT_QML_PLUGIN(Quillmere_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Quillmere_ShellPlugin)
