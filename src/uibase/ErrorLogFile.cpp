#include "ErrorLogFile.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QDomDocument>
#include <QFileInfo>

namespace {
constexpr std::size_t kMaxLogSize = 256 * 1024 * 1024;

// The texts of an <error>'s children, in their fixed order.
QStringList entryTexts(const ErrorLogEntry& entry)
{
    return {entry.date, entry.title, entry.userErrorMessage, entry.systemError, entry.systemSpecs, entry.id};
}

const QStringList kEntryElements = {
    QStringLiteral("date"),         QStringLiteral("title"),        QStringLiteral("user_error_message"),
    QStringLiteral("system_error"), QStringLiteral("system_specs"), QStringLiteral("id")};

QDomElement textElement(QDomDocument& document, const QString& name, const QString& text)
{
    QDomElement element = document.createElement(name);
    if (!text.isEmpty())
        element.appendChild(document.createTextNode(text));
    return element;
}

void setText(QDomDocument& document, QDomElement element, const QString& text)
{
    while (element.hasChildNodes())
        element.removeChild(element.firstChild());
    if (!text.isEmpty())
        element.appendChild(document.createTextNode(text));
}

QDomElement newError(QDomDocument& document, const ErrorLogEntry& entry)
{
    QDomElement error = document.createElement(QStringLiteral("error"));
    const QStringList texts = entryTexts(entry);
    for (int i = 0; i < kEntryElements.size(); ++i)
        error.appendChild(textElement(document, kEntryElements[i], texts[i]));
    return error;
}

// The entry made from the first <error> of the file, as the log has always
// done it: a copy whose children are overwritten by position.
QDomElement copiedError(QDomDocument& document, const QDomElement& first, const ErrorLogEntry& entry)
{
    QDomElement error = first.cloneNode(true).toElement();
    const QStringList texts = entryTexts(entry);
    QDomElement child = error.firstChildElement();
    for (int i = 0; i < texts.size(); ++i) {
        if (child.isNull())
            error.appendChild(textElement(document, kEntryElements[i], texts[i]));
        else
            setText(document, child, texts[i]);
        child = child.nextSiblingElement();
    }
    return error;
}

bool writeText(const QString& path, const QByteArray& text, QString* error)
{
    std::string why;
    if (platform::writeFileAtomically(path.toStdString(), text.constData(), static_cast<std::size_t>(text.size()),
                                      &why))
        return true;
    if (error)
        *error = QString::fromStdString(why);
    return false;
}

std::optional<QDomDocument> readLog(const QString& path)
{
    std::string bytes;
    if (!platform::readWholeFile(path.toStdString(), bytes, kMaxLogSize))
        return std::nullopt;
    QDomDocument document;
    if (!document.setContent(QByteArray::fromStdString(bytes)))
        return std::nullopt;
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("sorvide") || root.firstChildElement(QStringLiteral("errors")).isNull())
        return std::nullopt;
    return document;
}
} // namespace

ErrorLogFile::ErrorLogFile(QString folder, QString version) : m_folder(std::move(folder)), m_version(std::move(version))
{
}

QString ErrorLogFile::fileNameForDay(const QDate& day)
{
    return QStringLiteral("error_%1.log").arg(day.toString(QStringLiteral("dd_MM_yyyy")));
}

QString ErrorLogFile::pathForDay(const QDate& day) const
{
    return m_folder + QLatin1Char('/') + fileNameForDay(day);
}

QByteArray ErrorLogFile::newDocument(const ErrorLogEntry& entry) const
{
    QDomDocument document;
    document.appendChild(document.createProcessingInstruction(QStringLiteral("xml"),
                                                              QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = document.createElement(QStringLiteral("sorvide"));
    document.appendChild(root);
    root.appendChild(textElement(document, QStringLiteral("product"), QStringLiteral("Quenbar")));
    root.appendChild(textElement(document, QStringLiteral("version"), m_version));
    root.appendChild(textElement(document, QStringLiteral("email"), QString()));
    root.appendChild(textElement(document, QStringLiteral("sys"), QStringLiteral("osx")));
    QDomElement errors = document.createElement(QStringLiteral("errors"));
    root.appendChild(errors);
    errors.appendChild(newError(document, entry));
    return document.toByteArray(2);
}

bool ErrorLogFile::setAside(const QString& path, QString* error)
{
    for (int n = 1; n < 1000; ++n) {
        const QString aside = path + QStringLiteral(".damaged-%1").arg(n);
        if (QFileInfo::exists(aside))
            continue;
        if (QFile::rename(path, aside))
            return true;
        break;
    }
    if (error)
        *error = QStringLiteral("The damaged log %1 could not be set aside.").arg(path);
    return false;
}

bool ErrorLogFile::append(const QDate& day, const ErrorLogEntry& entry, QString* error)
{
    if (!QDir().mkpath(m_folder)) {
        if (error)
            *error = QStringLiteral("The logs folder %1 could not be created.").arg(m_folder);
        return false;
    }
    const QString path = pathForDay(day);
    if (!QFileInfo::exists(path))
        return writeText(path, newDocument(entry), error);

    std::optional<QDomDocument> document = readLog(path);
    if (!document) {
        if (!setAside(path, error))
            return false;
        return writeText(path, newDocument(entry), error);
    }
    QDomElement errors = document->documentElement().firstChildElement(QStringLiteral("errors"));
    const QDomElement first = errors.firstChildElement(QStringLiteral("error"));
    errors.appendChild(first.isNull() ? newError(*document, entry) : copiedError(*document, first, entry));
    return writeText(path, document->toByteArray(2), error);
}

std::optional<QByteArray> ErrorLogFile::contents(const QDate& day) const
{
    std::optional<QDomDocument> document = readLog(pathForDay(day));
    if (!document)
        return std::nullopt;
    return document->toByteArray(2);
}
