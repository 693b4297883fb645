/*
 * Speaks a text by showing a tiny child widget that has the Notification role. The first call of
 * say installs the factory that gives this role, before any such widget is made; later calls reuse
 * the parent's child.
 */
#include "platform/toolkit/announcement.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace zarvik::toolkit {
namespace {

QAccessibleInterface* announcementAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String(Announcement::staticMetaObject.className()) ||
        !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
}

}  // namespace

Announcement::Announcement(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("announcement"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(0, 0, 1, 1);
}

void Announcement::say(QWidget* parent, const QString& text) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(announcementAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // Only direct children count, so the announcement of a nested widget is not taken for this
    // parent's own.
    auto* notice = parent->findChild<Announcement*>(QString(), Qt::FindDirectChildrenOnly);
    if (!notice)
        notice = new Announcement(parent);
    // Shown afresh, so that the screen reader hears of it again.
    notice->hide();
    // Set while hidden, so that the new text is in place when the widget shows.
    notice->setAccessibleName(text);
    notice->show();
}

}  // namespace zarvik::toolkit
