#pragma once

// Says a text to a screen reader as it comes, without moving the focus: for what a window shows
// a moment after a screen reader has read it. A screen reader reads a window once, as it opens,
// and does not read a label that changes later away from the focus; it does read a notification
// as it shows. The notification is a child of one pixel that draws nothing and takes neither the
// focus nor clicks; a later text replaces it.

#include <QString>
#include <QWidget>

namespace zarvik::toolkit {

class Announcement : public QWidget {
    Q_OBJECT
public:
    // Says text through the announcement of parent, made on first use.
    static void say(QWidget* parent, const QString& text);

private:
    explicit Announcement(QWidget* parent);
};

}  // namespace zarvik::toolkit
