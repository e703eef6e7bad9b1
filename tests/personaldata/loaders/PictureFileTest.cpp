#include "personaldata/loaders/PictureFile.h"
#include "personaldata/loaders/RecordObjectsBuilder.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

#include <sys/stat.h>

namespace {

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(PictureFile, DecodesAtTheShownSizeAndTurnsAwayWhatIsNotAPictureFile)
{
    testsupport::TempDir temp;
    const QByteArray wide = png(2000, 1000);
    const std::string widePath = temp.write("wide.png", wide.toStdString());
    const std::string smallPath = temp.write("small.png", png(30, 20).toStdString());
    const std::string textPath = temp.write("note.txt", "not a picture");
    const std::string fifo = temp.file("fifo.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const QSize box(80, 80);
    struct Case {
        const char* name;
        std::string path;
        QSize size; // empty: a null image
    } cases[] = {
        {"larger than the box", widePath, QSize(80, 40)},
        {"smaller than the box", smallPath, QSize(30, 20)},
        {"not a picture", textPath, QSize()},
        {"missing", temp.file("missing.png"), QSize()},
        {"a folder", temp.path(), QSize()},
        // Nothing ever writes to it: reading it would wait for ever.
        {"a FIFO", fifo, QSize()},
        {"a device", "/dev/zero", QSize()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = PictureFile::read(QString::fromStdString(c.path), box);
        EXPECT_EQ(image.isNull(), c.size.isEmpty());
        if (!image.isNull()) {
            EXPECT_EQ(image.size(), c.size);
        }
    }
    EXPECT_EQ(PictureFile::decode(wide, box).size(), QSize(80, 40));
    EXPECT_TRUE(PictureFile::decode("junk", box).isNull());
}

TEST(PictureFile, AContactPhotoIsKeptAtThePanelsSize)
{
    testsupport::TempDir temp;
    auto contact = std::make_shared<iOSContact>();
    contact->composedName = "Ann";
    contact->photoFile = temp.write("photo.png", png(1200, 1600).toStdString());
    PersonalDataCollections data;
    RecordObjectsBuilder::buildContacts({contact}, data);
    ASSERT_EQ(data.addressBookContactsArray.size(), 1u);
    EXPECT_EQ(data.addressBookContactsArray[0]->contactImage().size(),
              QSize(QBAddressBookContact::kPhotoSide * 3 / 4, QBAddressBookContact::kPhotoSide));
}

} // namespace
