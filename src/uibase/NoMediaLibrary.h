#pragma once

#include "iPodHandler.h"

// The handler of a program that has no media library loaded and none to load:
// every question answers no and every request finds nothing to do.
class NoMediaLibrary : public iPodHandler {
public:
    bool iPodFullyLoaded() const override { return false; }
    bool isAniPodLoaded() const override { return false; }
    bool currentlyLoading() const override { return false; }
    bool doesARegularIpodExists() const override { return false; }
    bool showiPodView() const override { return false; }
    void flushData() override {}
    void detectiPod() override {}
    void searchForString(const QString&) override {}
    void enableiPodBrowserViewMenu(bool) override {}
};
