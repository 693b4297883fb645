#pragma once

// The management service: every fact about processes and the machine, and every termination,
// goes through these objects. Providers (the local computer, remote computers over SSH, an
// in-memory one for tests) stand behind them; callers only ever see the classes below.

#include <QObject>
#include <QString>
#include <QVariant>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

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

// What a provider implements for one object.
class WbemObjectImpl {
public:
    virtual ~WbemObjectImpl() = default;
    virtual QString className() const = 0;
    // The value of a property, name matched without regard to case: a QString, an integer
    // (qint64 or quint64) or a null QVariant (Null). Throws WbemError NotFound for a name
    // the class does not have.
    virtual QVariant property(const QString& name) const = 0;
    // The Terminate method's result code (0 ended, 2 access denied, 9 not there, 8 other).
    // Throws WbemError when the class has no such method or the call itself fails.
    virtual qint32 terminate() const;
};

// One instance of a class: a cheap, shared, immutable handle.
class SWbemObject {
public:
    SWbemObject() = default;
    explicit SWbemObject(std::shared_ptr<const WbemObjectImpl> impl) : impl_(std::move(impl)) {}

    bool isNull() const { return !impl_; }
    QString Class() const;
    // Property read by name resolved at run time; see WbemObjectImpl::property.
    QVariant Get(const QString& name) const;
    qint32 Terminate() const;

private:
    std::shared_ptr<const WbemObjectImpl> impl_;
};

// What a provider implements for a query's results.
class WbemObjectSetImpl {
public:
    virtual ~WbemObjectSetImpl() = default;
    virtual int count() = 0;  // may throw WbemError
    // The next object in delivery order, or nullopt after the last. May throw WbemError.
    virtual std::optional<SWbemObject> next() = 0;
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

class SinkChannel;

// Receives the events of one asynchronous enumeration, on the thread it lives on (the UI
// thread). All OnObjectReady come before exactly one OnCompleted. Once the sink is cancelled or
// destroyed, none of its pending events reach anyone.
class SWbemSink : public QObject {
    Q_OBJECT
public:
    explicit SWbemSink(QObject* parent = nullptr);
    ~SWbemSink() override;

    void Cancel();

    // For providers: the thread-safe way to deliver events to this sink.
    std::shared_ptr<SinkChannel> channel() const { return channel_; }

signals:
    void OnObjectReady(const SWbemObject& object);
    // iHResult 0 is success; otherwise error holds the failure that ended the enumeration.
    void OnCompleted(qint32 iHResult, const WbemError& error);

private:
    friend class SinkChannel;
    std::shared_ptr<SinkChannel> channel_;
};

// A provider's end of a sink. Callable from any thread; events are queued to the sink's thread
// in the order posted. Posting to a cancelled or destroyed sink does nothing.
class SinkChannel {
public:
    explicit SinkChannel(SWbemSink* sink);
    void postObjects(std::vector<SWbemObject> objects);
    void postCompleted(qint32 hResult, const WbemError& error);
    void postCompleted() { postCompleted(0, WbemError(0, {})); }
    bool isCancelled() const;

private:
    friend class SWbemSink;
    void detach();
    mutable std::mutex mutex_;
    SWbemSink* sink_;
    bool completed_ = false;
};

// A parsed WQL query: SELECT * FROM className [WHERE property = literal].
struct WqlQuery {
    QString className;
    QString whereProperty;  // empty: no WHERE clause
    QVariant whereValue;    // QString or qint64
};

// What a provider implements for one bound computer.
class WbemServicesImpl {
public:
    virtual ~WbemServicesImpl() = default;
    // Must return at once; the objects follow through the channel.
    virtual void instancesOfAsync(std::shared_ptr<SinkChannel> channel, const QString& className,
                                  qint32 flags) = 0;
    // Throws WbemError (for example InvalidClass).
    virtual SWbemObjectSet execQuery(const WqlQuery& query, qint32 flags) = 0;
};

// A bound computer.
class SWbemServices {
public:
    SWbemServices() = default;
    explicit SWbemServices(std::shared_ptr<WbemServicesImpl> impl) : impl_(std::move(impl)) {}

    bool isNull() const { return !impl_; }
    // Returns at once; the instances follow as sink events.
    void InstancesOfAsync(SWbemSink& sink, const QString& className, qint32 flags = 0);
    SWbemObjectSet ExecQuery(const QString& query, const QString& language = QStringLiteral("WQL"),
                             qint32 flags = 0);

private:
    std::shared_ptr<WbemServicesImpl> impl_;
};

// Binds the service named by a moniker, or throws WbemError at once.
SWbemServices GetObject(const QString& moniker);

// A WQL string literal (quotes included) that stands for exactly text.
QString WqlStringLiteral(const QString& text);
