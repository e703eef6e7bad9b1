#include "SRVDToolKit/SRVDPDFLink.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <qpdf/QPDFWriter.hh>

#include <thread>

using namespace SRVD;
using testsupport::TempDir;

namespace {

struct PageSpec {
    std::string mediaBox = "[0 0 200 100]";
    std::string extra; // more page entries, such as /CropBox or /Rotate
    std::string annotations;
};

// Writes a PDF of the given pages with qpdf; a user password encrypts it.
std::string writePdf(const TempDir& dir, const std::string& name, const std::vector<PageSpec>& pages,
                     const char* userPassword = nullptr)
{
    QPDF pdf;
    pdf.emptyPDF();
    for (const PageSpec& spec : pages) {
        std::string page = "<< /Type /Page /MediaBox " + spec.mediaBox + " " + spec.extra;
        if (!spec.annotations.empty())
            page += " /Annots [" + spec.annotations + "]";
        pdf.addPage(pdf.makeIndirectObject(QPDFObjectHandle::parse(page + " >>")), false);
    }
    pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Title (Fixture) >>")));
    const std::string path = dir.file(name);
    QPDFWriter writer(pdf, path.c_str());
    if (userPassword)
        writer.setR6EncryptionParameters(userPassword, "owner", true, true, true, true, true, true, qpdf_r3p_full,
                                         true);
    writer.write();
    return path;
}

std::string link(const std::string& rect)
{
    return "<< /Type /Annot /Subtype /Link /Rect " + rect + " >>";
}

} // namespace

TEST(PdfDocument, OpensOnlyPdfsWithPages)
{
    TempDir dir;
    EXPECT_EQ(SRVDPDFDocument::documentWithPath(QString::fromStdString(dir.write("text.pdf", "not a PDF"))), nullptr);
    EXPECT_EQ(SRVDPDFDocument::documentWithPath(QString::fromStdString(writePdf(dir, "empty.pdf", {}))), nullptr);
    EXPECT_EQ(SRVDPDFDocument::documentWithPath(QString::fromStdString(dir.file("missing.pdf"))), nullptr);

    const auto document = SRVDPDFDocument::documentWithPath(QString::fromStdString(writePdf(dir, "two.pdf", {{}, {}})));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->numberOfPages(), 2u);
    EXPECT_FALSE(document->isEncrypted());
    EXPECT_TRUE(document->isUnlocked());
    EXPECT_TRUE(document->catalog().isDictionary());
    EXPECT_EQ(document->infos().getKey("/Title").getUTF8Value(), "Fixture");
    EXPECT_EQ(document->pageAtIndex(2), nullptr);
    const auto first = document->pageAtIndex(0);
    EXPECT_EQ(document->pageAtIndex(0), first); // kept
    EXPECT_EQ(first->document(), document.get());
    EXPECT_EQ(document->document([](QPDF& pdf) { return pdf.getAllPages().size(); }), 2u);
}

TEST(PdfDocument, PasswordProtectedFileOpensLocked)
{
    TempDir dir;
    const auto document = SRVDPDFDocument::documentWithPath(
        QString::fromStdString(writePdf(dir, "locked.pdf", {{}}, "secret")));
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->isEncrypted());
    EXPECT_FALSE(document->isUnlocked());
    EXPECT_EQ(document->pageAtIndex(0), nullptr);
    EXPECT_FALSE(document->unlockWithPassword("wrong"));
    EXPECT_FALSE(document->isUnlocked());
    EXPECT_TRUE(document->unlockWithPassword("secret"));
    EXPECT_TRUE(document->isUnlocked());
    EXPECT_EQ(document->numberOfPages(), 1u);
    EXPECT_NE(document->pageAtIndex(0), nullptr);
}

TEST(PdfPage, BoxesRotationAndSize)
{
    TempDir dir;
    struct Case {
        std::string extra;
        QRectF effective;
        std::int64_t angle;
        QSizeF size;
    };
    const Case cases[] = {
        {"", QRectF(0, 0, 200, 100), 0, QSizeF(200, 100)},
        {"/Rotate 90", QRectF(0, 0, 200, 100), 90, QSizeF(100, 200)},
        {"/Rotate 180", QRectF(0, 0, 200, 100), 180, QSizeF(200, 100)},
        {"/Rotate 270", QRectF(0, 0, 200, 100), 270, QSizeF(100, 200)},
        {"/Rotate -90", QRectF(0, 0, 200, 100), 270, QSizeF(100, 200)},
        {"/Rotate 450", QRectF(0, 0, 200, 100), 90, QSizeF(100, 200)},
        // A crop box with reversed corners, partly outside the media box.
        {"/CropBox [150 80 50 -20]", QRectF(50, 0, 100, 80), 0, QSizeF(100, 80)},
    };
    std::vector<PageSpec> pages;
    for (const Case& c : cases)
        pages.push_back({"[0 0 200 100]", c.extra, ""});
    const auto document = SRVDPDFDocument::documentWithPath(QString::fromStdString(writePdf(dir, "pages.pdf", pages)));
    ASSERT_NE(document, nullptr);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto page = document->pageAtIndex(i);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->pageNumber(), i);
        EXPECT_EQ(page->mediaBoxRect(), QRectF(0, 0, 200, 100)) << i;
        EXPECT_EQ(page->effectiveRect(), cases[i].effective) << i;
        EXPECT_EQ(page->rotationAngle(), cases[i].angle) << i;
        EXPECT_EQ(page->size(), cases[i].size) << i;
        EXPECT_TRUE(page->dictionary().isDictionary());
    }
}

TEST(PdfLink, LinksInDisplayCoordinates)
{
    TempDir dir;
    // One link 10..30 wide and 20..50 high on a 200 x 100 page; the boxed page
    // shows only 100..300 x 100..200 and holds the same link moved by (100, 100).
    const std::string annotations = link("[10 20 30 50]") + link("[30 50 10 20]") +
                                    "<< /Subtype /Text /Rect [0 0 5 5] >>" + "<< /Subtype /Link >>";
    const std::vector<PageSpec> pages = {
        {"[0 0 200 100]", "", annotations},
        {"[0 0 200 100]", "/Rotate 90", link("[10 20 30 50]")},
        {"[0 0 200 100]", "/Rotate 180", link("[10 20 30 50]")},
        {"[0 0 200 100]", "/Rotate 270", link("[10 20 30 50]")},
        {"[100 100 300 200]", "", link("[110 120 130 150]")},
        {"[0 0 200 100]", "", ""},
    };
    const auto document = SRVDPDFDocument::documentWithPath(QString::fromStdString(writePdf(dir, "links.pdf", pages)));
    ASSERT_NE(document, nullptr);

    const QList<SRVDPDFLink> upright = SRVDPDFLink::linksForPDFPage(0, document.get());
    ASSERT_EQ(upright.size(), 2); // the text annotation and the link without Rect are left out
    EXPECT_EQ(upright[0].rect(), QRectF(10, 50, 20, 30));
    EXPECT_EQ(upright[1].rect(), upright[0].rect()); // reversed corners read alike
    EXPECT_EQ(upright[0].page(), document->pageAtIndex(0));
    EXPECT_TRUE(QPDFObjectHandle(upright[0].dictionary()).isDictionary());

    const std::pair<std::uint64_t, QRectF> mapped[] = {
        {1, QRectF(20, 10, 30, 20)},  // turned a quarter clockwise: 100 wide, 200 high
        {2, QRectF(170, 20, 20, 30)}, // upside down
        {3, QRectF(50, 170, 30, 20)},
        {4, QRectF(10, 50, 20, 30)}, // the box origin is taken off
    };
    for (const auto& [index, rect] : mapped) {
        const QList<SRVDPDFLink> links = document->pageAtIndex(index)->links();
        ASSERT_EQ(links.size(), 1) << index;
        EXPECT_EQ(links[0].rect(), rect) << index;
        EXPECT_GT(links[0].rect().width(), 0);
        EXPECT_GT(links[0].rect().height(), 0);
    }
    EXPECT_TRUE(document->pageAtIndex(5)->links().isEmpty());
    EXPECT_TRUE(SRVDPDFLink::linksForPDFPage(0, nullptr).isEmpty());
    EXPECT_TRUE(SRVDPDFLink::linksForPDFPage(9, document.get()).isEmpty());
    EXPECT_TRUE(SRVDPDFLink::linksForPDFPage(nullptr).isEmpty());
    const auto made = SRVDPDFLink::linkForPage(document->pageAtIndex(0), QPDFObjectHandle::parse(link("[0 0 10 10]")));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->rect(), QRectF(0, 90, 10, 10));
    EXPECT_FALSE(SRVDPDFLink::linkForPage(document->pageAtIndex(0), QPDFObjectHandle::parse("<< /Subtype /Link >>")));
}

TEST(PdfDocument, PagesAndLinksFromManyThreads)
{
    TempDir dir;
    const auto document = SRVDPDFDocument::documentWithPath(QString::fromStdString(
        writePdf(dir, "many.pdf", std::vector<PageSpec>(20, PageSpec{"[0 0 200 100]", "", link("[1 2 3 4]")}))));
    ASSERT_NE(document, nullptr);
    std::vector<std::thread> threads;
    std::atomic<int> links{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (std::uint64_t i = 0; i < document->numberOfPages(); ++i)
                links += document->pageAtIndex(i)->links().size();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(links.load(), 80);
}
