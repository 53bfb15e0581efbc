#pragma once
#include <QString>
#include <QStringList>

namespace vt {

// The folders of the freedesktop base directory layout that the
// browser lookup reads.
struct XdgDirs {
    QString configHome;     // $XDG_CONFIG_HOME or ~/.config
    QStringList configDirs; // $XDG_CONFIG_DIRS or /etc/xdg
    QString dataHome;       // $XDG_DATA_HOME or ~/.local/share
    QStringList dataDirs;   // $XDG_DATA_DIRS or /usr/local/share:/usr/share
    QStringList desktops;   // $XDG_CURRENT_DESKTOP, lower case
    static XdgDirs fromEnvironment();
};

// The command line of the desktop's default web browser, cut before its
// argument placeholder, or empty when none is found. The browser is the
// default application for https, http or HTML documents in the mimeapps.list
// files (freedesktop MIME applications associations), else the first
// application that the desktop's mimeinfo.cache lists for them; its command
// is the Exec line of its desktop entry.
QString FindBrowser(const XdgDirs& dirs = XdgDirs::fromEnvironment());

// An Exec line cut before its argument: the text before a double quote
// directly followed by "%", else the text before the first "%", else all of
// it; blanks around the result removed.
QString BrowserCommandFromExec(const QString& exec);

// Starts command followed by url as a new process. False, with error set,
// when it cannot be started.
bool StartBrowser(const QString& command, const QString& url, QString* error = nullptr);

} // namespace vt
