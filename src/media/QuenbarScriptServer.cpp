/*
 * Carries script requests over the notification bus to a helper process and turns the replies into
 * signals. A request is stamped with a unique ID, brought to the object's thread and either posted
 * at once or queued until the helper reports ready. One that expects a reply then waits in a map
 * under its ID. A reply, a time-out or a second loss of the helper takes it out again and ends in
 * a signal.
 */
#include "QuenbarScriptServer.h"

#include "scriptrelay/ScriptRelayProtocol.h"

#include "platform/NotificationBus.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QUuid>

using namespace ScriptRelayProtocol;

QuenbarScriptServer::QuenbarScriptServer(platform::NotificationBus& bus, QString relayProgram, QObject* parent)
    : QObject(parent), m_bus(bus), m_relayProgram(std::move(relayProgram))
{
    // The ready and quit observers are in place before kRespondIfReady goes out, so the answer of
    // a running helper finds its handler.
    m_bus.observe(kIsReady, [this](const QVariantMap& info) { applescriptRunnerIsReady(info); });
    m_bus.observe(kDidQuit, [this](const QVariantMap& info) { applescriptRunnerDidQuit(info); });
    // A helper that already runs answers.
    m_bus.post(kRespondIfReady);
    // Each observer keeps its own copy of the reply name, because the list it is read from ends
    // with the loop.
    for (const QString& reply : {kAddTrackDidRun, kAddToPlaylistDidRun, kAddDummyTrackDidRun})
        m_bus.observe(reply, [this, reply](const QVariantMap& info) { replied(reply, info); });
    // A helper that ends without a word (killed, crashed) gives up its bus name.
    auto* watcher = new QDBusServiceWatcher(platform::NotificationBus::relayServiceName(),
                                            QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForUnregistration,
                                            this);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { applescriptRunnerDidQuit({}); });
}

QuenbarScriptServer::~QuenbarScriptServer()
{
    // The lambdas given to the bus hold a bare this pointer, so none may be called once the object
    // is gone.
    m_bus.removeAllObservers();
    postQuit();
}

void QuenbarScriptServer::postQuit()
{
    m_bus.post(kQuit);
}

void QuenbarScriptServer::runApplescriptAtPath(const QString& path, const QString& function,
                                               const QVariantList& arguments)
{
    QVariantMap dict{{kPath, path},
                     {kFunction, function},
                     {kArguments, arguments},
                     {kUniqueID, QUuid::createUuid().toString(QUuid::WithoutBraces)}};
    // makeRequest touches the queue, the map and the timers without a lock, so a call from another
    // thread goes through the object's event loop.
    if (QThread::currentThread() == thread())
        makeRequest(std::move(dict));
    else
        QMetaObject::invokeMethod(
            this, [this, dict] { makeRequest(dict); }, Qt::QueuedConnection);
}

void QuenbarScriptServer::makeRequest(QVariantMap dict)
{
    auto request = std::make_shared<Request>();
    request->reply = replyFor(dict.value(kFunction).toString());
    request->dict = std::move(dict);
    // The time starts before the request is sent or queued, so it covers the helper's start too:
    // of 120000 ms, a helper that needs 20 seconds to get ready leaves 100 seconds for the answer.
    if (!request->reply.isEmpty())
        startTimer(request);
    if (m_applescriptRunnerIsReady) {
        executeApplescriptWithDict(request);
        return;
    }
    m_pendingApplescriptsArray.push_back(request);
    launchApplescriptRunner();
}

void QuenbarScriptServer::startTimer(const RequestPtr& request)
{
    // For a request sent again this replaces the old timer and so gives it the full time once
    // more.
    request->timer = std::make_unique<QTimer>();
    request->timer->setSingleShot(true);
    // The request owns the timer, so a strong pointer in the timer's handler would keep both alive
    // for good.
    const std::weak_ptr<Request> weak = request;
    connect(request->timer.get(), &QTimer::timeout, this, [this, weak] {
        if (const RequestPtr timedOut = weak.lock())
            fail(timedOut, QStringLiteral("ScriptRelay did not answer in time."));
    });
    request->timer->start(m_replyTimeoutMs);
}

void QuenbarScriptServer::executeApplescriptWithDict(const RequestPtr& request)
{
    // Entered before the post, so that even a reply delivered during it finds its entry.
    if (!request->reply.isEmpty())
        m_awaitingReply[request->dict.value(kUniqueID).toString()] = request;
    m_bus.post(kExecuteScript, request->dict);
}

void QuenbarScriptServer::launchApplescriptRunner()
{
    // A copy started while another runs ends at once; a failed start leaves
    // the requests queued for the next try or their time-out.
    QProcess::startDetached(m_relayProgram, {});
}

void QuenbarScriptServer::applescriptRunnerIsReady(const QVariantMap&)
{
    m_applescriptRunnerIsReady = true;
    auto pending = std::move(m_pendingApplescriptsArray);
    m_pendingApplescriptsArray.clear();
    for (const RequestPtr& request : pending)
        executeApplescriptWithDict(request);
}

// Called on "ScriptRelay_DidQuit" and again when the helper's bus name goes:
// only then can a new helper take it, so that is when a start is sure to count.
void QuenbarScriptServer::applescriptRunnerDidQuit(const QVariantMap&)
{
    m_applescriptRunnerIsReady = false;
    // The map is moved to a local because fail erases from m_awaitingReply, which must not be the
    // map being walked. A second call for the same quit finds it empty and so marks nothing as
    // lost twice.
    auto lost = std::move(m_awaitingReply);
    m_awaitingReply.clear();
    for (auto& [id, request] : lost) {
        if (request->resent) {
            fail(request, QStringLiteral("ScriptRelay quit before it answered."));
            continue;
        }
        request->resent = true;
        startTimer(request);
        m_pendingApplescriptsArray.push_front(request);
    }
    if (!m_pendingApplescriptsArray.empty())
        launchApplescriptRunner();
}

void QuenbarScriptServer::replied(const QString& reply, const QVariantMap& userInfo)
{
    // Replies to another program's requests are not ours.
    const auto found = m_awaitingReply.find(userInfo.value(kUniqueID).toString());
    if (found == m_awaitingReply.end() || found->second->reply != reply)
        return;
    // This lets go of the request and its timer, so no time-out follows the reply.
    m_awaitingReply.erase(found);
    forward(reply, userInfo);
}

void QuenbarScriptServer::forward(const QString& reply, const QVariantMap& userInfo)
{
    if (reply == kAddTrackDidRun)
        Q_EMIT copyTrackNotification(userInfo);
    else if (reply == kAddToPlaylistDidRun)
        Q_EMIT copyPlaylists(userInfo);
    else
        Q_EMIT dummyTrackAdded(userInfo);
}

void QuenbarScriptServer::fail(const RequestPtr& request, const QString& message)
{
    // Works for a queued request as for a sent one, as removing what is not there does nothing.
    // The caller must hold a pointer of its own, since both containers may drop theirs here.
    const QString id = request->dict.value(kUniqueID).toString();
    m_awaitingReply.erase(id);
    m_pendingApplescriptsArray.remove(request);
    // Possibly called from the timer's own signal.
    if (request->timer)
        request->timer.release()->deleteLater();
    QVariantMap userInfo{{kUniqueID, id}, {kError, QVariantMap{{kErrorMessage, message}, {kErrorNumber, -1}}}};
    if (request->reply != kAddTrackDidRun)
        userInfo.insert(request->reply == kAddDummyTrackDidRun ? kDummyTrackPath : kPersistentId, QString());
    forward(request->reply, userInfo);
}
