#pragma once

#include "viewers/ViewerDataSources.h"

// The program has no personal-data viewers yet, so there are no tables to
// serve or to empty when a device comes or goes or a load runs.
class WithoutViewers : public ViewerDataSources {
public:
    void attachDataSources() override {}
    void detachDataSources() override {}
    void detachForLoad(QBView) override {}
    void attachAfterLoad(QBView, const PersonalDataCollections&) override {}
};
