/*
 * Checks the builder of HTML links and the query for free disk space, including what both return
 * for empty input.
 */
#include "shell/Hyperlink.h"
#include "shell/QBGeneralUtilities.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(HyperlinkTest, LinksTheWholeText)
{
    // Empty text yields an empty string and not an anchor without content, even though the address
    // is valid.
    EXPECT_EQ(hyperlinkFromString(QString(), QUrl(QStringLiteral("http://a.example"))), QString());
    const QString link = hyperlinkFromString(QStringLiteral("Help & more"),
                                             QUrl(QStringLiteral("http://a.example/?q=1")));
    EXPECT_EQ(link,
              QStringLiteral("<a href=\"http://a.example/?q=1\" style=\"color: blue; text-decoration: underline;\">"
                             "Help &amp; more</a>"));
}

TEST(GeneralUtilitiesTest, AvailableSpace)
{
    const QBGeneralUtilities& utilities = QBGeneralUtilities::sharedInstance();
    EXPECT_GT(utilities.checkForAvailableSpace(QStringLiteral("/tmp")), 0.0f);
    // A path that does not exist gives 0, as does an empty one, so the result alone does not tell
    // a missing volume from a full one.
    EXPECT_EQ(utilities.checkForAvailableSpace(QStringLiteral("/no/such/volume/here")), 0.0f);
    EXPECT_EQ(utilities.checkForAvailableSpace(QString()), 0.0f);
}

} // namespace
