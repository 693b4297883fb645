#include "platform/management/remote/remote_provider.h"

#include "platform/management/procfs/process_object.h"
#include "platform/management/remote/remote_session.h"
#include "platform/management/remote/ssh_command.h"
#include "platform/management/remote/ssh_destination.h"
#include "platform/management/remote/ssh_process.h"
#include "platform/management/service/event_wait.h"
#include "platform/management/service/object_set.h"
#include "platform/text/byte_text.h"

#include <QHash>
#include <QProcess>
#include <csignal>
#include <sys/prctl.h>
#include <utility>

namespace zarvik::wmi::remote {
namespace {

const QLatin1String processClass("Win32_Process");

bool isProcessClass(const QString& className) {
    return className.compare(processClass, Qt::CaseInsensitive) == 0;
}

// What sudo's password is asked with: the askpass helper's dialog, as for ssh's own questions.
// Its answer comes back on a pipe and goes to sudo alone.
std::optional<QByteArray> askSudoPassword(const QString& askpass, const QString& prompt) {
    if (askpass.isEmpty())
        throw WbemError(WbemCode::AccessDenied,
                        QStringLiteral("sudo wants a password, and there is no helper to ask"));
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("SSH_ASKPASS_PROMPT"));  // a password, not a question
    helper.setProcessEnvironment(environment);
    helper.setStandardErrorFile(QProcess::nullDevice());
    // Not even a dialog outlives the program.
    helper.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    helper.start(askpass, {prompt});
    helper.closeWriteChannel();
    // The dialog stays open as long as the user needs; the window keeps painting.
    waitWithEvents([&] { return helper.state() == QProcess::NotRunning; });
    QByteArray answer = helper.readAllStandardOutput();
    if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0) {
        answer.fill('\0');
        return std::nullopt;
    }
    if (answer.endsWith('\n'))
        answer.chop(1);
    return answer;
}

// Ends the processes a login was refused as root through sudo, over the same session.
class RemoteAdministrator : public AdministratorTerminator {
public:
    RemoteAdministrator(std::shared_ptr<Session> session, QString host, QString askpass)
        : session_(std::move(session)), host_(std::move(host)), askpass_(std::move(askpass)) {}

    std::optional<QString> computer() override {
        try {
            const Session::Login login = session_->login();
            if (login.uid <= 0 || !login.hasSudo)
                return std::nullopt;  // root already, or nobody to ask for root
            return host_;
        } catch (const WbemError&) {
            return std::nullopt;
        }
    }

    std::vector<qint32> terminateAll(const std::vector<ListedProcess>& processes) override {
        return session_->terminateAllAsRoot(processes, [this](const QString& user) {
            return askSudoPassword(askpass_,
                                   QStringLiteral("[sudo] password for %1 on %2").arg(user, host_));
        });
    }

private:
    std::shared_ptr<Session> session_;
    QString host_;
    QString askpass_;
};

class RemoteTerminator : public ProcessTerminator {
public:
    RemoteTerminator(std::shared_ptr<Session> session, const QString& host, const QString& askpass)
        : session_(session), administrator_(std::move(session), host, askpass) {}
    std::vector<qint32> terminateAll(const std::vector<ListedProcess>& processes) override {
        return session_->terminateAll(processes);
    }
    AdministratorTerminator* administrator() override { return &administrator_; }

private:
    std::shared_ptr<Session> session_;
    RemoteAdministrator administrator_;
};

// Opens a new session for a bound computer, and keeps it for later binds.
using Reopen = std::function<std::shared_ptr<Session>()>;

// A bound remote computer. Its objects keep the session too, so that they can be terminated
// for as long as they exist.
class RemoteServices : public WbemServicesImpl {
public:
    // reopen, where set: the session was kept from an earlier bind, and this logs in anew. host:
    // the computer as the user knows it, for the questions asked on its behalf.
    RemoteServices(std::shared_ptr<Session> session, Reopen reopen, const QString& host,
                   const QString& askpass)
        : session_(session),
          terminator_(std::make_shared<RemoteTerminator>(std::move(session), host, askpass)),
          reopen_(std::move(reopen)), host_(host), askpass_(askpass) {}

    void instancesOfAsync(std::shared_ptr<SinkChannel> channel, const QString& className) override {
        if (!isProcessClass(className)) {
            channel->postCompleted(qint32(WbemCode::InvalidClass),
                                   WbemError::fromCode(WbemCode::InvalidClass, className));
            return;
        }
        // The handler keeps the session alive until the listing is over.
        const auto terminator = terminator_;
        const auto session = session_;
        session_->list(
            ListingHandler{[channel, terminator](std::vector<ProcessFacts> rows) {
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
        // The termination's query names one process name: the agent sends only the processes
        // that may have it. A text that no bytes decode to is the name of no process.
        std::optional<QByteArray> name;
        if (query.whereProperty.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0 &&
            query.whereValue.metaType().id() == QMetaType::QString) {
            name = text::encodeBytes(query.whereValue.toString());
            if (!name)
                return SWbemObjectSet(
                    std::make_shared<VectorObjectSet>(std::vector<SWbemObject>{}));
        }
        const auto read = [&] {
            return name ? session_->listNamedNow(*name) : session_->listNow();
        };
        std::vector<ProcessFacts> rows;
        try {
            rows = read();
        } catch (const WbemError&) {
            // A session kept from before can have died unseen, its connection closed while
            // nothing was read. Then this logs in once more and asks again: the query only
            // reads.
            if (!reopen_ || session_->isAlive())
                throw;
            session_ = std::exchange(reopen_, {})();
            terminator_ = std::make_shared<RemoteTerminator>(session_, host_, askpass_);
            rows = read();
        }
        reopen_ = {};
        std::vector<SWbemObject> selected;
        for (SWbemObject& object : objects(std::move(rows), terminator_)) {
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
    Reopen reopen_;
    QString host_;
    QString askpass_;
};

class RemoteProvider : public WbemProvider, public std::enable_shared_from_this<RemoteProvider> {
public:
    RemoteProvider(std::function<QString()> sshCommandText, QString askpass, Timeouts timeouts)
        : sshCommandText_(std::move(sshCommandText)), askpass_(std::move(askpass)),
          timeouts_(timeouts) {}

    std::shared_ptr<WbemServicesImpl> bind(const Moniker& moniker) override {
        const std::optional<QString> destination = sshDestination(moniker.host);
        if (!destination)
            throw WbemError::fromCode(WbemCode::InvalidParameter,
                                      QStringLiteral("not an SSH destination: ") + moniker.host);
        const QStringList words = sshCommandWords(sshCommandText_ ? sshCommandText_() : QString());
        // The same destination through another ssh command is another session.
        const QString key = words.join(QChar(0)) + QChar(0) + *destination;
        std::shared_ptr<Session> session = sessions_.value(key).lock();
        Reopen reopen;
        if (session && session->isStillAlive()) {
            reopen = [weak = weak_from_this(), key, words, destination = *destination] {
                const auto provider = weak.lock();
                if (!provider)
                    throw WbemError::fromCode(WbemCode::RpcUnavailable,
                                              QStringLiteral("the connection was lost"));
                return provider->open(key, words, destination);
            };
        } else {
            session = open(key, words, *destination);
        }
        dropEnded();
        // The host as the user knows it, for the questions asked on its behalf.
        const QString host = moniker.host.mid(moniker.host.lastIndexOf(QLatin1Char('@')) + 1);
        return std::make_shared<RemoteServices>(std::move(session), std::move(reopen), host,
                                                askpass_);
    }

private:
    // ssh's configuration for the destination is read anew for every login: it may have
    // changed since.
    std::shared_ptr<Session> open(const QString& key, const QStringList& words,
                                  const QString& destination) {
        std::shared_ptr<Session> session =
            Session::open(sshSessionCommand(words, destination, askpass_), timeouts_);
        sessions_.insert(key, session);
        return session;
    }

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
    Timeouts timeouts_;
    QHash<QString, std::weak_ptr<Session>> sessions_;
};

}  // namespace
}  // namespace zarvik::wmi::remote

namespace zarvik::wmi {

std::shared_ptr<WbemProvider> makeRemoteProvider(std::function<QString()> sshCommandText,
                                                 QString askpassProgram,
                                                 remote::Timeouts timeouts) {
    return std::make_shared<remote::RemoteProvider>(std::move(sshCommandText),
                                                    std::move(askpassProgram), timeouts);
}

void endRemoteSessions() {
    remote::SshProcess::endAllFromAnyThread();
}

}  // namespace zarvik::wmi
