#pragma once

#include "ViewerServices.h"

#include "support/HangBound.h"
#include "viewers/PersonalDataViewers.h"
#include "viewers/ui/ViewerWidgetServices.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

// A viewer widget's surroundings: the program's viewers and the waits for
// the exports' workers.
struct ViewerWidgetFixture : ViewerServices {
    ViewerWidgetServices widgetServices()
    {
        return {exports, window, workspace, QString::fromStdString(temp.file("private")),
                [](const std::function<bool()>& done) {
                    while (!done())
                        QCoreApplication::processEvents();
                }};
    }
    // Every worker has ended and what it handed to the main thread has run.
    void finish()
    {
        ASSERT_TRUE(dispatcher.runUntil([this] { return workers.running() == 0; }));
        ASSERT_TRUE(workers.waitForAll(testsupport::kHangBound));
        dispatcher.runPending();
    }
    // A load of the view's kind ends with `data`, and the view is shown.
    void load(QBView view, const PersonalDataCollections& data)
    {
        viewers.detachForLoad(view);
        viewers.attachAfterLoad(view, data);
        window.showView(view);
        dispatcher.runPending();
    }
    // The texts of a table's column, row by row.
    static QStringList column(const QAbstractItemView& table, int column)
    {
        QStringList texts;
        const auto* model = table.model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, column).data().toString();
        return texts;
    }
    // A new folder for an export.
    QString folder(const char* name)
    {
        const QString path = QString::fromStdString(temp.file(name));
        QDir().mkpath(path);
        return path;
    }

    PersonalDataViewers viewers;
};
