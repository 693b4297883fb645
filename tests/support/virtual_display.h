#pragma once

// A virtual X display (Xvfb) of its own for a test, and real input on it through xdotool, as a
// user's mouse and keyboard would give it. Stopped when the object goes.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace zarvik::test {

class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool isValid() const { return error_.isEmpty(); }
    QString errorString() const { return error_; }
    // The value for DISPLAY, as ":N".
    QString name() const { return name_; }

    // Runs xdotool on this display; its standard output, or a null string when it failed.
    QString xdotool(const QStringList& arguments) const;
    // The visible windows of exactly this title.
    QStringList windowsTitled(const QString& title) const;
    // Whether the area of the window, in its pixels, shows something dark (text, say) as the
    // server has it drawn now (xwd and ImageMagick's convert). False also when it cannot tell.
    bool showsDarkIn(const QString& window, int left, int top, int width, int height) const;
    // Whether xwd and convert are there for showsDarkIn; else what is missing.
    static QString screenshotProblem();

private:
    QProcess server_;
    QString name_;
    QString error_;
};

}  // namespace zarvik::test
