#pragma once

#include <QObject>

namespace zarvik::ui {

// The window's socket control, kept for its one use here: it reports the local host name.
class Winsock : public QObject {
    Q_OBJECT
public:
    Winsock(QObject* parent, const QString& name);

    QString LocalHostName() const;
};

}  // namespace zarvik::ui
