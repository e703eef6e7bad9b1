#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <list>
#include <map>
#include <memory>

class QTimer;

namespace platform {
class NotificationBus;
}

// The program's side of ScriptRelay: starts the helper when a request finds
// it absent, keeps requests back until it has announced itself, sends them in
// order and hands each reply on. Each request that gets a reply is followed
// until that reply: when the helper quits before answering, the request is
// sent once more to a new helper, and a second loss or a request without an
// answer in time gives a reply with an "error" instead. All state belongs to
// the thread of the object; requests may come from any thread.
class QuenbarScriptServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kReplyTimeoutMs = 120000;

    QuenbarScriptServer(platform::NotificationBus& bus, QString relayProgram, QObject* parent = nullptr);
    ~QuenbarScriptServer() override;

    // One request: the handler `function` ("" runs nothing) with its arguments.
    // Any thread; requests are sent in the order made.
    void runApplescriptAtPath(const QString& path, const QString& function, const QVariantList& arguments);

    // Tells the helper to quit (a copy has ended).
    void postQuit();

    bool applescriptRunnerIsReady() const { return m_applescriptRunnerIsReady; }
    void setReplyTimeout(int ms) { m_replyTimeoutMs = ms; }

Q_SIGNALS:
    // The replies: "ScriptRelayAddTrack_DidRun", "ScriptRelayAddToPlaylist_DidRun",
    // "ScriptRelayAddDummyTrack_DidRun", with their values.
    void copyTrackNotification(const QVariantMap& userInfo);
    void copyPlaylists(const QVariantMap& userInfo);
    void dummyTrackAdded(const QVariantMap& userInfo);

private:
    struct Request {
        QVariantMap dict;
        QString reply; // "" for a handler without one
        bool resent = false;
        std::unique_ptr<QTimer> timer;
    };
    using RequestPtr = std::shared_ptr<Request>;

    void makeRequest(QVariantMap dict);
    void executeApplescriptWithDict(const RequestPtr& request);
    void launchApplescriptRunner();
    void applescriptRunnerIsReady(const QVariantMap&);
    void applescriptRunnerDidQuit(const QVariantMap&);
    void replied(const QString& reply, const QVariantMap& userInfo);
    void forward(const QString& reply, const QVariantMap& userInfo);
    void fail(const RequestPtr& request, const QString& message);
    void startTimer(const RequestPtr& request);

    platform::NotificationBus& m_bus;
    QString m_relayProgram;
    int m_replyTimeoutMs = kReplyTimeoutMs;
    bool m_applescriptRunnerIsReady = false;
    std::list<RequestPtr> m_pendingApplescriptsArray;
    // Sent and waiting for their reply, by unique ID.
    std::map<QString, RequestPtr> m_awaitingReply;
};
