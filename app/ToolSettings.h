#pragma once

#include <QSettings>

// The tool's settings file: the per-user INI store of "qx57" in the user's
// config folder, shared by the window's panels and its record store.
class ToolSettings : public QSettings {
public:
    ToolSettings()
        : QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("qx57"),
                    QStringLiteral("qx57")) {}
};
