#include "platform/toolkit/option_groups.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace zarvik::toolkit {

// An object on the bus and a relation to some of them, as AT-SPI sends them: (so), (ua(so)).
struct ObjectReference {
    QString service;
    QDBusObjectPath path;
};

struct RelationEntry {
    quint32 type = 0;
    QList<ObjectReference> targets;
};

// Found by argument-dependent lookup, so beside the types.
QDBusArgument& operator<<(QDBusArgument& argument, const ObjectReference& reference) {
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

// QtDBus's reading operator has this signature: it hands back the argument it reads from.
const QDBusArgument& operator>>(const QDBusArgument& argument, ObjectReference& reference) {
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;  // NOLINT(bugprone-return-const-ref-from-parameter): QtDBus's signature
}

QDBusArgument& operator<<(QDBusArgument& argument, const RelationEntry& entry) {
    argument.beginStructure();
    argument << entry.type << entry.targets;
    argument.endStructure();
    return argument;
}

// QtDBus's reading operator has this signature: it hands back the argument it reads from.
const QDBusArgument& operator>>(const QDBusArgument& argument, RelationEntry& entry) {
    argument.beginStructure();
    argument >> entry.type >> entry.targets;
    argument.endStructure();
    return argument;  // NOLINT(bugprone-return-const-ref-from-parameter): QtDBus's signature
}

}  // namespace zarvik::toolkit

Q_DECLARE_METATYPE(zarvik::toolkit::ObjectReference)
Q_DECLARE_METATYPE(zarvik::toolkit::RelationEntry)

namespace zarvik::toolkit {
namespace {

// Where Qt's bridge keeps the program's accessible objects: its own connection to the
// accessibility bus, and one object there that answers for every path below it.
const QString bridgeConnection = QStringLiteral("a11y");
const QString accessiblesPath = QStringLiteral("/org/a11y/atspi/accessible");
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");

// AT-SPI's relation types (AtspiRelationType).
constexpr quint32 labelFor = 1;
constexpr quint32 labelledBy = 2;
constexpr quint32 controllerFor = 3;
constexpr quint32 controlledBy = 4;
constexpr quint32 memberOf = 5;

// The relation types of Qt's bridge for the relations it knows.
std::optional<quint32> relationType(QAccessible::Relation relation) {
    if (relation == QAccessible::Label)
        return labelledBy;
    if (relation == QAccessible::Labelled)
        return labelFor;
    if (relation == QAccessible::Controller)
        return controlledBy;
    if (relation == QAccessible::Controlled)
        return controllerFor;
    return std::nullopt;
}

// The buttons that exclude each other with this one: its button group, else the auto-exclusive
// buttons beside it. Empty for a button that is in no such group.
QList<QAbstractButton*> groupOf(QAbstractButton* button) {
    QList<QAbstractButton*> members;
    if (!button->isCheckable())
        return members;
    if (QButtonGroup* group = button->group()) {
        if (group->exclusive())
            members = group->buttons();
    } else if (button->autoExclusive() && button->parentWidget()) {
        for (QAbstractButton* other : button->parentWidget()->findChildren<QAbstractButton*>(
                 QString(), Qt::FindDirectChildrenOnly)) {
            if (other->autoExclusive() && other->isCheckable() && !other->group())
                members.append(other);
        }
    }
    if (members.size() < 2)
        members.clear();
    return members;
}

QString pathOf(QAccessibleInterface* view) {
    return accessiblesPath + u'/' + QString::number(QAccessible::uniqueId(view));
}

class OptionGroupAnswers : public QDBusVirtualObject {
public:
    explicit OptionGroupAnswers(QDBusVirtualObject* bridge)
        : QDBusVirtualObject(bridge), bridge_(bridge) {}

    QString introspect(const QString& path) const override {
        return bridge_ ? bridge_->introspect(path) : QString();
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() == accessibleInterface &&
            message.member() == QLatin1String("GetRelationSet") && answer(message, connection))
            return true;
        return bridge_ && bridge_->handleMessage(message, connection);
    }

private:
    // The relation set of an option button in a group; false for any other object.
    static bool answer(const QDBusMessage& message, const QDBusConnection& connection) {
        const QString prefix = accessiblesPath + u'/';
        const QString path = message.path();
        if (!path.startsWith(prefix))
            return false;
        bool isNumber = false;
        const QAccessible::Id id = path.mid(prefix.size()).toUInt(&isNumber);
        QAccessibleInterface* view = isNumber ? QAccessible::accessibleInterface(id) : nullptr;
        auto* button =
            view && view->isValid() ? qobject_cast<QAbstractButton*>(view->object()) : nullptr;
        if (!button)
            return false;
        QList<QAbstractButton*> members = groupOf(button);
        if (members.isEmpty())
            return false;

        const QString service = connection.baseService();
        QList<RelationEntry> entries;
        for (const auto& [other, relation] : view->relations()) {
            if (const std::optional<quint32> type = relationType(relation))
                entries.append({*type, {{service, QDBusObjectPath(pathOf(other))}}});
        }
        // In the order they are read on the window, top to bottom, then left to right; given
        // last first, as toolkits give a group and screen readers expect it.
        const QWidget* window = button->window();
        const auto placeOf = [window](const QAbstractButton* member) {
            const QPoint at = member->mapTo(window, QPoint(0, 0));
            return std::pair(at.y(), at.x());
        };
        std::stable_sort(members.begin(), members.end(),
                         [&](const QAbstractButton* a, const QAbstractButton* b) {
                             return placeOf(a) > placeOf(b);
                         });
        RelationEntry group{memberOf, {}};
        for (QAbstractButton* member : members) {
            if (QAccessibleInterface* memberView = QAccessible::queryAccessibleInterface(member))
                group.targets.append({service, QDBusObjectPath(pathOf(memberView))});
        }
        entries.append(group);
        return connection.send(message.createReply(QVariant::fromValue(entries)));
    }

    QPointer<QDBusVirtualObject> bridge_;
};

bool answering = false;
bool looking = false;

void answerOptionGroups() {
    looking = false;
    if (answering)
        return;
    QDBusConnection connection(bridgeConnection);
    if (!connection.isConnected())
        return;
    auto* bridge =
        qobject_cast<QDBusVirtualObject*>(connection.objectRegisteredAt(accessiblesPath));
    if (!bridge)
        return;
    qDBusRegisterMetaType<ObjectReference>();
    qDBusRegisterMetaType<QList<ObjectReference>>();
    qDBusRegisterMetaType<RelationEntry>();
    qDBusRegisterMetaType<QList<RelationEntry>>();
    // The answers are the bridge's child, so they go with it.
    auto* answers = new OptionGroupAnswers(bridge);
    connection.unregisterObject(accessiblesPath);
    if (connection.registerVirtualObject(accessiblesPath, answers, QDBusConnection::SubPath)) {
        answering = true;
        return;
    }
    delete answers;
    connection.registerVirtualObject(accessiblesPath, bridge, QDBusConnection::SubPath);
}

}  // namespace

void answerOptionGroupsSoon() {
    if (answering || looking || !QCoreApplication::instance())
        return;
    // Not now: the bridge may be in the middle of a call, and its object must not be replaced
    // under it.
    looking = true;
    QTimer::singleShot(0, QCoreApplication::instance(), answerOptionGroups);
}

}  // namespace zarvik::toolkit
