#include "SRVDPDFDocument.h"

#include "SRVDPDFPage.h"

#include <qpdf/QPDFExc.hh>

namespace SRVD {

SRVDPDFDocument::SRVDPDFDocument(QUrl url) : m_url(std::move(url)), m_parsed(std::make_shared<Parsed>()) {}

std::unique_ptr<SRVDPDFDocument> SRVDPDFDocument::documentWithPath(const QString& path)
{
    return documentWithURL(QUrl::fromLocalFile(path));
}

std::unique_ptr<SRVDPDFDocument> SRVDPDFDocument::documentWithURL(const QUrl& url)
{
    if (!url.isLocalFile())
        return nullptr;
    std::unique_ptr<SRVDPDFDocument> document(new SRVDPDFDocument(url));
    std::lock_guard lock(document->m_parsed->mutex);
    if (!document->open(std::string()))
        return nullptr;
    if (document->m_unlocked && document->m_pages.empty())
        return nullptr;
    return document;
}

// Parses the file with the password. Called with the lock held.
bool SRVDPDFDocument::open(const std::string& password)
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    try {
        pdf->processFile(m_url.toLocalFile().toStdString().c_str(), password.c_str());
        const std::size_t pages = pdf->getAllPages().size();
        m_encrypted = pdf->isEncrypted();
        m_unlocked = true;
        m_pages.assign(pages, nullptr);
        m_parsed->pdf = std::move(pdf);
        return true;
    } catch (const QPDFExc& failure) {
        if (failure.getErrorCode() != qpdf_e_password)
            return false;
        m_encrypted = true;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::uint64_t SRVDPDFDocument::numberOfPages() const
{
    std::lock_guard lock(m_parsed->mutex);
    return m_pages.size();
}

std::shared_ptr<SRVDPDFPage> SRVDPDFDocument::pageAtIndex(std::uint64_t index)
{
    std::lock_guard lock(m_parsed->mutex);
    if (index >= m_pages.size())
        return nullptr;
    if (!m_pages[index])
        m_pages[index] = SRVDPDFPage::pageForDocument(this, m_parsed, index);
    return m_pages[index];
}

QPDFObjectHandle SRVDPDFDocument::catalog() const
{
    std::lock_guard lock(m_parsed->mutex);
    return m_parsed->pdf ? m_parsed->pdf->getRoot() : QPDFObjectHandle();
}

QPDFObjectHandle SRVDPDFDocument::infos() const
{
    std::lock_guard lock(m_parsed->mutex);
    if (!m_parsed->pdf)
        return {};
    QPDFObjectHandle info = m_parsed->pdf->getTrailer().getKey("/Info");
    return info.isDictionary() ? info : QPDFObjectHandle();
}

bool SRVDPDFDocument::isEncrypted() const
{
    std::lock_guard lock(m_parsed->mutex);
    return m_encrypted;
}

bool SRVDPDFDocument::isUnlocked() const
{
    std::lock_guard lock(m_parsed->mutex);
    return m_unlocked;
}

bool SRVDPDFDocument::unlockWithPassword(const QString& password)
{
    std::lock_guard lock(m_parsed->mutex);
    if (m_unlocked)
        return true;
    return open(password.toStdString()) && m_unlocked;
}

} // namespace SRVD
