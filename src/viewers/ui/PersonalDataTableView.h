#pragma once

#include <QMimeData>
#include <QPixmap>
#include <QStringList>
#include <QTableView>

#include <functional>
#include <memory>

// A table of a personal-data viewer: rows are chosen with the mouse and the
// keyboard, a double-click on a row opens it, and rows dragged out arrive in
// another application's folder as the files the viewer's export writes.
class PersonalDataTableView : public QTableView {
    Q_OBJECT
public:
    // Writes the dragged rows' files into a fresh folder and hands their paths
    // to `done` on the main thread (none when nothing was written).
    using ExportForDrag = std::function<void(const QList<int>& rows, std::function<void(QStringList)> done)>;
    using RunUntil = std::function<void(const std::function<bool()>& finished)>;

    PersonalDataTableView(QString dragImage, QWidget* parent = nullptr);

    void setExportForDrag(ExportForDrag exportForDrag, RunUntil runUntil);
    // The selected rows, ascending.
    QList<int> selectedRowNumbers() const;

    // The drag image: the viewer's picture, with a badge counting the rows
    // when there is not exactly one.
    static QPixmap dragImage(const QString& imageName, int count);
    // The badge's font size for a count.
    static int badgeFontSize(long long count);

Q_SIGNALS:
    // A double-click hit this row.
    void rowDoubleClicked(int row);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QString m_dragImage;
    ExportForDrag m_exportForDrag;
    RunUntil m_runUntil;
};
