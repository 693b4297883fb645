#pragma once

// What a test runs as another user must lie where that user can reach it: the build folder may
// not be (a clone in root's home, mode 0700). So such a program runs from a copy in a temporary
// folder of its own that every user may enter, removed when the object goes, together with the
// sanitizers' suppression files its environment names.

#include <QHash>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <optional>

namespace zarvik::test {

class OtherUserFolder {
public:
    OtherUserFolder();
    OtherUserFolder(const OtherUserFolder&) = delete;
    OtherUserFolder& operator=(const OtherUserFolder&) = delete;

    // False when other users cannot reach such a folder here; errorString() says why, and
    // tests skip with it.
    bool isValid() const { return error_.isEmpty(); }
    QString errorString() const { return error_; }
    QString path() const { return dir_.path(); }

    // A copy of file in the folder that every user may read and run, or empty when it cannot be
    // made (errorString() says why). A file copied before is copied once.
    QString copy(const QString& file);
    // A folder name in the folder that only the user uid may enter (as XDG_RUNTIME_DIR must
    // be), or empty when it cannot be made (errorString() says why).
    QString privateFolder(const QString& name, uint uid);
    // environment with each suppressions= file of ASAN_OPTIONS, LSAN_OPTIONS and UBSAN_OPTIONS
    // replaced by a copy here; empty when one cannot be copied.
    std::optional<QProcessEnvironment> reachable(QProcessEnvironment environment);

private:
    QTemporaryDir dir_;
    QString error_;
    QHash<QString, QString> copies_;
};

}  // namespace zarvik::test
