#include "CrashHandlers.h"

#include "CrashReport.h"

#include "platform/Exception.h"

#include <QCoreApplication>

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>

namespace SRVD {

namespace {

// Everything the signal handler writes besides the moment, the signal and
// the stack, prepared while the program is still sound.
struct PreparedReport {
    char path[PATH_MAX] = {};
    char head[1024] = {};
    char tail[1024] = {};
    long utcOffset = 0;
    bool ready = false;
};

PreparedReport prepared;

void append(std::string& text, const char* key, const std::string& valueElement)
{
    text += std::string("   <key>") + key + "</key>\n   " + valueElement + "\n";
}

std::string stringElement(const std::string& value)
{
    return "<string>" + CrashReport::xmlEscaped(value) + "</string>";
}

std::string cdataElement(const std::string& value)
{
    return "<string>" + CrashReport::cdata(value) + "</string>";
}

std::string applicationVersion()
{
    // The hooks go in before the program's main has given its version.
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral(QUENBAR_VERSION);
    char text[256];
    std::snprintf(text, sizeof text, "%s (%X)", version.toUtf8().constData(),
                  static_cast<unsigned>(CrashReport::integerValue(version)));
    return text;
}

void prepare()
{
    if (prepared.ready)
        return;
    const std::string folder = CrashReport::reportsFolder();
    const std::string path = folder + "/exception.plist";
    std::string head = CrashReport::plistHeader();
    append(head, "Type", "<integer>0</integer>");
    head += "   <key>Date</key>\n   <string>";
    std::string tail;
    append(tail, "ApplicationVersion", stringElement(applicationVersion()));
    append(tail, "Model", "<string></string>");
    append(tail, "SystemVersion", "<string></string>");
    tail += "   <key>Backtrace</key>\n   <string><![CDATA[";
    if (folder.empty() || path.size() >= sizeof prepared.path || head.size() >= sizeof prepared.head ||
        tail.size() >= sizeof prepared.tail)
        return;
    std::strcpy(prepared.path, path.c_str());
    std::strcpy(prepared.head, head.c_str());
    std::strcpy(prepared.tail, tail.c_str());
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Local time is worked out from this offset in the handler, where the
    // time-zone functions cannot be called.
    prepared.utcOffset = local.tm_gmtoff;
    // The first backtrace() loads the unwinder, which allocates: that must
    // never happen inside the handler.
    void* frame = nullptr;
    backtrace(&frame, 1);
    prepared.ready = true;
}

// Async-signal-safe writing.
void put(int fd, const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

void putNumber(int fd, long value, int width = 0, char fill = '0')
{
    char digits[24];
    int length = 0;
    const bool negative = value < 0;
    unsigned long magnitude = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        digits[length++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    char text[32];
    int at = 0;
    if (negative)
        text[at++] = '-';
    for (int i = length; i < width; ++i)
        text[at++] = fill;
    while (length > 0)
        text[at++] = digits[--length];
    text[at] = '\0';
    put(fd, text);
}

// The text ctime gives ("Thu Jan  1 00:00:00 1970\n"), made by hand.
void putCtime(int fd, long long seconds)
{
    static const char* const kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const char* weekday = kDays[((days % 7) + 7) % 7];
    // Civil date from days since 1970-01-01.
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long dayOfEra = z - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long mp = (5 * dayOfYear + 2) / 153;
    const long long day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yearOfEra + era * 400 + (month <= 2);
    put(fd, weekday);
    put(fd, " ");
    put(fd, kMonths[month - 1]);
    put(fd, " ");
    putNumber(fd, static_cast<long>(day), 2, ' ');
    put(fd, " ");
    putNumber(fd, static_cast<long>(rest / 3600), 2);
    put(fd, ":");
    putNumber(fd, static_cast<long>(rest % 3600 / 60), 2);
    put(fd, ":");
    putNumber(fd, static_cast<long>(rest % 60), 2);
    put(fd, " ");
    putNumber(fd, static_cast<long>(year));
    put(fd, "\n");
}

const char* signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGFPE: return "SIGFPE";
    case SIGBUS: return "SIGBUS";
    case SIGSEGV: return "SIGSEGV";
    case SIGPIPE: return "SIGPIPE";
    default: return "";
    }
}

void writeSignalReport(int signalNumber)
{
    if (!prepared.ready)
        return;
    const int fd = ::open(prepared.path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    put(fd, prepared.head);
    putCtime(fd, static_cast<long long>(std::time(nullptr)) + prepared.utcOffset);
    put(fd, "</string>\n   <key>Signal</key>\n   <integer>");
    putNumber(fd, signalNumber);
    put(fd, "</integer>\n   <key>Reason</key>\n   <string>");
    put(fd, signalName(signalNumber));
    put(fd, "</string>\n");
    put(fd, prepared.tail);
    void* frames[100];
    const int count = backtrace(frames, 100);
    for (int i = 0; i < count; ++i) {
        put(fd, "    - ");
        backtrace_symbols_fd(&frames[i], 1, fd);
    }
    put(fd, "]]></string>\n</dict>\n</plist>\n");
    ::close(fd);
}

void terminateHandler()
{
    if (const std::exception_ptr current = std::current_exception())
        uncaughtExceptionHandler(platform::Exception::fromCurrent(current));
    std::abort();
}

} // namespace

int installCrashHandlers(int argc, char** argv, ApplicationMain applicationMain)
{
    std::set_terminate(terminateHandler);
    for (int signalNumber : {SIGABRT, SIGBUS, SIGSEGV, SIGILL, SIGFPE, SIGPIPE})
        installSignalHandler(signalNumber);
    return applicationMain(argc, argv);
}

int installSignalHandler(int signalNumber)
{
    struct sigaction current {};
    if (sigaction(signalNumber, nullptr, &current) != 0)
        return -1;
    if (current.sa_handler == SIG_IGN)
        return 0;
    prepare();
    struct sigaction action {};
    action.sa_handler = crashSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    return sigaction(signalNumber, &action, nullptr);
}

void crashSignalHandler(int signalNumber)
{
    writeSignalReport(signalNumber);
    signal(signalNumber, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signalNumber);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signalNumber);
    _exit(1);
}

void uncaughtExceptionHandler(const platform::Exception& exception)
{
    const std::string folder = CrashReport::reportsFolder();
    if (folder.empty())
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[20] = {};
    std::strftime(date, sizeof date, "%d.%m.%Y %H:%M:%S", &local);
    std::string symbols;
    for (const std::string& symbol : exception.callStackSymbols())
        symbols += symbol + "\n";
    std::string text = CrashReport::plistHeader();
    append(text, "Type", "<integer>1</integer>");
    append(text, "Date", stringElement(date));
    append(text, "Exception", stringElement(exception.name()));
    append(text, "Reason", stringElement(exception.reason()));
    append(text, "ApplicationVersion", stringElement(applicationVersion()));
    append(text, "Model", "<string></string>");
    append(text, "SystemVersion", "<string></string>");
    append(text, "UserInfo", stringElement(exception.userInfoDescription()));
    append(text, "CallStackReturnAddresses", cdataElement(exception.callStackDescription()));
    append(text, "CallStackSymbols", cdataElement(symbols));
    text += "</dict>\n</plist>\n";
    const std::string path = folder + "/exception.plist";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    put(fd, text.c_str());
    ::close(fd);
    _exit(1);
}

} // namespace SRVD
