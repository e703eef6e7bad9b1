#include "SRVDToolKit/LocalizationManager.h"

#include <QObject>

#include <gtest/gtest.h>

#include <cstdlib>

using SRVD::LocalizationManager;

class TransferController : public QObject {
    Q_OBJECT
};

namespace {
// The user of this program prefers Austrian German, then English. Qt reads the
// preference once, on first use, so it is set before anything runs.
const bool kGermanUser = ::setenv("LANGUAGE", "de_AT:en", 1) == 0;
} // namespace

TEST(SharedLocalizationManager, TranslatesWithTheShippedTablesInTheUsersLanguage)
{
    ASSERT_TRUE(kGermanUser);
    LocalizationManager& shared = LocalizationManager::sharedInstance();
    EXPECT_EQ(&LocalizationManager::sharedInstance(), &shared);
    const QMetaObject* cls = &TransferController::staticMetaObject;
    EXPECT_EQ(shared.localizedStringForClass(cls, "Cancel"), "Abbrechen");
    EXPECT_EQ(shared.localizedStringForClass(cls, "Apply to all"), "Auf alle anwenden");
    EXPECT_EQ(shared.localizedStringForClass(nullptr, "No"), "Nein");
    EXPECT_EQ(shared.localizedStringForClass(cls, "Not a shipped text"), "Not a shipped text");
}

#include "SharedLocalizationTest.moc"
