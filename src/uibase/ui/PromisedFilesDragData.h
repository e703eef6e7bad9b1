#pragma once

#include <QMimeData>
#include <QStringList>

#include <functional>
#include <memory>

// Files that a drag promises: they are written only when the application the
// rows are dropped on asks for them, once, and every request, also one that
// comes while they are being written, is answered with the same files.
class PromisedFilesDragData : public QMimeData {
    Q_OBJECT
public:
    // Starts writing the files; `done` gets their paths on the main thread.
    using Write = std::function<void(std::function<void(QStringList)> done)>;
    // Keeps the program running (events, sheets, Stop) until `finished` holds.
    using RunUntil = std::function<void(const std::function<bool()>& finished)>;

    PromisedFilesDragData(Write write, RunUntil runUntil);

    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    struct Files {
        bool started = false;
        bool finished = false;
        QStringList paths;
    };

    Write m_write;
    RunUntil m_runUntil;
    // Shared with the writer's completion, which may come after this data is gone.
    std::shared_ptr<Files> m_files = std::make_shared<Files>();
};
