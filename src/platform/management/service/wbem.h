#pragma once

// The management service as its callers see it: the processes and the machine classes of a
// computer, and the termination of processes. Providers (the local computer, remote computers
// over SSH) stand behind these objects (provider.h); callers never see which one answers.

#include <QObject>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace zarvik::wmi {

// What providers implement (provider.h).
class SinkChannel;
class WbemObjectImpl;
class WbemObjectSetImpl;
class WbemServicesImpl;

// Codes of the service's own failures.
namespace WbemCode {
inline constexpr quint32 GenericFailure = 0x80041001;
inline constexpr quint32 NotFound = 0x80041002;
inline constexpr quint32 AccessDenied = 0x80041003;
inline constexpr quint32 InvalidParameter = 0x80041008;
inline constexpr quint32 NotSupported = 0x8004100C;
inline constexpr quint32 InvalidNamespace = 0x8004100E;
inline constexpr quint32 InvalidClass = 0x80041010;
inline constexpr quint32 InvalidQuery = 0x80041017;
inline constexpr quint32 InvalidQueryLanguage = 0x80041018;
inline constexpr quint32 InvalidSyntax = 0x800401E4;   // a moniker that does not parse
inline constexpr quint32 RpcUnavailable = 0x800706BA;  // a computer that cannot be reached
}  // namespace WbemCode

// A failure of the service: a 32-bit code and a description. Raised (thrown) at the call that
// fails, as the service's callers expect; the enumeration reports it through OnCompleted.
class WbemError : public std::exception {
public:
    WbemError(quint32 code, QString description);
    // The service's standard description of code, with detail appended when given.
    static WbemError fromCode(quint32 code, const QString& detail = {});

    quint32 code() const { return code_; }
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    quint32 code_;
    QString description_;
    QByteArray what_;
};

class SWbemObject;

// Terminate's result codes: what became of the process.
namespace TerminateResult {
inline constexpr qint32 Ended = 0;
inline constexpr qint32 AccessDenied = 2;  // it belongs to another user
inline constexpr qint32 OtherFailure = 8;  // any other, such as still running after SIGKILL
inline constexpr qint32 NotThere = 9;      // gone, or the PID now belongs to another process
}  // namespace TerminateResult

// What terminating one object of a batch came to: Terminate's result code when the call was
// made, else the failure that kept it from being made.
struct TerminateOutcome {
    std::optional<qint32> result;
    std::optional<WbemError> failure;
};

// Terminates the objects as one batch for each provider: the providers of processes signal
// every one before they wait for any, so that the ends overlap instead of following each other.
// One outcome per object, in the order given. Never throws for an object's failure; that
// object's outcome holds it.
std::vector<TerminateOutcome> terminateAll(const std::vector<SWbemObject>& objects);

// One instance of a class: a cheap, shared, immutable handle.
class SWbemObject {
public:
    SWbemObject() = default;
    explicit SWbemObject(std::shared_ptr<const WbemObjectImpl> impl) : impl_(std::move(impl)) {}

    bool isNull() const { return !impl_; }
    QString Class() const;
    // The value of a property, name matched without regard to case: a QString, an integer
    // (qint64 or quint64) or a null QVariant (Null). Throws WbemError NotFound for a name the
    // class does not have.
    QVariant Get(const QString& name) const;
    // The Terminate method's result code (TerminateResult): terminateAll of this object alone.
    // Throws WbemError when the class has no such method or the call itself fails.
    qint32 Terminate() const;

private:
    friend std::vector<TerminateOutcome> terminateAll(const std::vector<SWbemObject>& objects);
    // as_administrator.h
    friend std::optional<QString> administratorComputer(const std::vector<SWbemObject>& objects);
    friend std::vector<TerminateOutcome>
    terminateAllAsAdministrator(const std::vector<SWbemObject>& objects);
    std::shared_ptr<const WbemObjectImpl> impl_;
};

// The result of ExecQuery: its Count, then its objects in turn, first to last.
class SWbemObjectSet {
public:
    SWbemObjectSet() = default;
    explicit SWbemObjectSet(std::shared_ptr<WbemObjectSetImpl> impl) : impl_(std::move(impl)) {}

    int Count() const;
    std::optional<SWbemObject> Next();

private:
    std::shared_ptr<WbemObjectSetImpl> impl_;
};

// Receives the events of one asynchronous enumeration, on the thread it lives on (the UI
// thread). All OnObjectReady come before exactly one OnCompleted. Once the sink is cancelled or
// destroyed, none of its pending events reach anyone.
class SWbemSink : public QObject {
    Q_OBJECT
public:
    explicit SWbemSink(QObject* parent = nullptr);
    ~SWbemSink() override;

    void Cancel();

    // Cancels the sink and lets go of it: it is freed at once, or, while one of its events is
    // being handled lower on the stack (a completion whose failure box is open when a new
    // listing replaces the sink), as soon as that handler has returned.
    static void retire(std::unique_ptr<SWbemSink> sink);

    // For providers: the thread-safe way to deliver events to this sink.
    std::shared_ptr<SinkChannel> channel() const { return channel_; }

signals:
    void OnObjectReady(const SWbemObject& object);
    // iHResult 0 is success; otherwise error holds the failure that ended the enumeration.
    void OnCompleted(qint32 iHResult, const WbemError& error);

private:
    friend class SinkChannel;
    std::shared_ptr<SinkChannel> channel_;
    int delivering_ = 0;  // events of this sink being handled right now, nested
    bool retired_ = false;
};

// A bound computer.
class SWbemServices {
public:
    SWbemServices() = default;
    explicit SWbemServices(std::shared_ptr<WbemServicesImpl> impl) : impl_(std::move(impl)) {}

    bool isNull() const { return !impl_; }
    // Returns at once; the instances follow as sink events. The flags are the callers' own
    // words (0 or 16); no provider needs them.
    void InstancesOfAsync(SWbemSink& sink, const QString& className, qint32 flags = 0);
    SWbemObjectSet ExecQuery(const QString& query, const QString& language = QStringLiteral("WQL"),
                             qint32 flags = 0);

private:
    std::shared_ptr<WbemServicesImpl> impl_;
};

// Binds the service named by a moniker (for a remote computer without a live session this
// logs in, with the window painting meanwhile), or throws WbemError.
SWbemServices GetObject(const QString& moniker);

// A WQL string literal (quotes included) that stands for exactly text.
QString wqlStringLiteral(const QString& text);

// The moniker forms the program binds with, each followed by the host as given:
//   Plain                 winmgmts://HOST
//   Impersonate           winmgmts:{impersonationLevel=impersonate}!//HOST
//   ImpersonateNamespace  winmgmts:{impersonationLevel=impersonate}!\\HOST\root\cimv2
enum class MonikerForm : std::uint8_t { Plain, Impersonate, ImpersonateNamespace };
QString buildMoniker(MonikerForm form, const QString& host);

}  // namespace zarvik::wmi
