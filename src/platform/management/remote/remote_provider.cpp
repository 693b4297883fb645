#include "platform/management/remote/remote_provider.h"

#include "platform/management/procfs/process_object.h"
#include "platform/management/remote/remote_session.h"
#include "platform/management/remote/ssh_command.h"
#include "platform/management/remote/ssh_destination.h"
#include "platform/management/service/object_set.h"

#include <QHash>

namespace zarvik::wmi {
namespace {

using remote::Session;

const QLatin1String processClass("Win32_Process");

bool isProcessClass(const QString& className) {
    return className.compare(processClass, Qt::CaseInsensitive) == 0;
}

class RemoteTerminator : public ProcessTerminator {
public:
    explicit RemoteTerminator(std::shared_ptr<Session> session) : session_(std::move(session)) {}
    std::vector<qint32> terminateAll(const std::vector<ListedProcess>& processes) override {
        return session_->terminateAll(processes);
    }

private:
    std::shared_ptr<Session> session_;
};

// A bound remote computer. Its objects keep the session too, so that they can be terminated
// for as long as they exist.
class RemoteServices : public WbemServicesImpl {
public:
    explicit RemoteServices(std::shared_ptr<Session> session)
        : session_(session), terminator_(std::make_shared<RemoteTerminator>(std::move(session))) {}

    void instancesOfAsync(std::shared_ptr<SinkChannel> channel, const QString& className) override {
        if (!isProcessClass(className)) {
            channel->postCompleted(qint32(WbemCode::InvalidClass),
                                   WbemError::fromCode(WbemCode::InvalidClass, className));
            return;
        }
        // The handler keeps the session alive until the listing is over.
        const auto terminator = terminator_;
        const auto session = session_;
        session_->list(remote::ListingHandler{
            [channel, terminator](std::vector<ProcessFacts> rows) {
                channel->postObjects(objects(std::move(rows), terminator));
            },
            [channel, session](const std::optional<WbemError>& failure) {
                if (failure)
                    channel->postCompleted(qint32(failure->code()), *failure);
                else
                    channel->postCompleted();
            }});
    }

    SWbemObjectSet execQuery(const WqlQuery& query) override {
        if (!isProcessClass(query.className))
            throw WbemError::fromCode(WbemCode::InvalidClass, query.className);
        std::vector<SWbemObject> selected;
        for (SWbemObject& object : objects(session_->listNow(), terminator_)) {
            if (matchesWhere(object, query))
                selected.push_back(std::move(object));
        }
        return SWbemObjectSet(std::make_shared<VectorObjectSet>(std::move(selected)));
    }

private:
    static std::vector<SWbemObject> objects(std::vector<ProcessFacts> rows,
                                            const std::shared_ptr<RemoteTerminator>& terminator) {
        std::vector<SWbemObject> result;
        result.reserve(rows.size());
        for (ProcessFacts& facts : rows)
            result.emplace_back(std::make_shared<ProcessObject>(std::move(facts), terminator));
        return result;
    }

    std::shared_ptr<Session> session_;
    std::shared_ptr<RemoteTerminator> terminator_;
};

class RemoteProvider : public WbemProvider {
public:
    RemoteProvider(std::function<QString()> sshCommandText, QString askpass,
                   remote::Timeouts timeouts)
        : sshCommandText_(std::move(sshCommandText)), askpass_(std::move(askpass)),
          timeouts_(timeouts) {}

    std::shared_ptr<WbemServicesImpl> bind(const Moniker& moniker) override {
        const std::optional<QString> destination = sshDestination(moniker.host);
        if (!destination)
            throw WbemError::fromCode(WbemCode::InvalidParameter,
                                      QStringLiteral("not an SSH destination: ") + moniker.host);
        const QStringList words =
            remote::sshCommandWords(sshCommandText_ ? sshCommandText_() : QString());
        // The same destination through another ssh command is another session.
        const QString key = words.join(QChar(0)) + QChar(0) + *destination;
        std::shared_ptr<Session> session = sessions_.value(key).lock();
        if (!session || !session->isAlive()) {
            session = Session::open(remote::sshCommand(words, *destination, askpass_), timeouts_);
            sessions_.insert(key, session);
        }
        dropEnded();
        return std::make_shared<RemoteServices>(std::move(session));
    }

private:
    void dropEnded() {
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            if (it->expired())
                it = sessions_.erase(it);
            else
                ++it;
        }
    }

    std::function<QString()> sshCommandText_;
    QString askpass_;
    remote::Timeouts timeouts_;
    QHash<QString, std::weak_ptr<Session>> sessions_;
};

}  // namespace

std::shared_ptr<WbemProvider> makeRemoteProvider(std::function<QString()> sshCommandText,
                                                 QString askpassProgram,
                                                 remote::Timeouts timeouts) {
    return std::make_shared<RemoteProvider>(std::move(sshCommandText), std::move(askpassProgram),
                                            timeouts);
}

void endRemoteSessions() {
    Session::endAll();
}

}  // namespace zarvik::wmi
