#pragma once

#include <QString>
#include <QUrl>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace SRVD {

class SRVDPDFPage;

// A PDF file opened for reading. Page objects are made on first request and
// kept. Every access to the parsed file goes through the document's one lock,
// so pages, links and queries may be asked for from any thread.
// A file that needs a password to open comes up locked: it has no pages until
// unlockWithPassword() succeeds.
class SRVDPDFDocument {
public:
    // The parsed file and the lock that guards it; shared with the pages.
    struct Parsed {
        std::mutex mutex;
        std::unique_ptr<QPDF> pdf;
    };

    // Null when the file is not a readable PDF or has no page.
    static std::unique_ptr<SRVDPDFDocument> documentWithPath(const QString& path);
    static std::unique_ptr<SRVDPDFDocument> documentWithURL(const QUrl& url);

    const QUrl& url() const { return m_url; }
    std::uint64_t numberOfPages() const;
    // Null for an index past the last page; the same page object every time.
    std::shared_ptr<SRVDPDFPage> pageAtIndex(std::uint64_t index);

    QPDFObjectHandle catalog() const;
    // The information dictionary; a null handle when the file has none.
    QPDFObjectHandle infos() const;
    bool isEncrypted() const;
    bool isUnlocked() const;
    // Opens a locked file with the password; false, still locked, when it is wrong.
    bool unlockWithPassword(const QString& password);

    // Runs `use` with the parsed file under the document's lock.
    template <class Use>
    auto document(Use use) const
    {
        std::lock_guard lock(m_parsed->mutex);
        return use(*m_parsed->pdf);
    }

private:
    explicit SRVDPDFDocument(QUrl url);
    bool open(const std::string& password);

    QUrl m_url;
    std::shared_ptr<Parsed> m_parsed;
    bool m_encrypted = false;
    bool m_unlocked = false;
    std::vector<std::shared_ptr<SRVDPDFPage>> m_pages;
};

} // namespace SRVD
