#pragma once

#include <QHash>
#include <QIcon>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <memory>

class QFileIconProvider;
class QFileSystemModel;

// The rows of the folder tree: 13 pixels high, and the leaf picture for folders without
// subfolders. Whether a folder has subfolders is read from the disk, because the model knows it
// only for folders it has listed; the answers are kept until the model sees the disk change.
class TFolderItemDelegate : public QStyledItemDelegate {
public:
    static constexpr int kItemHeight = 13;

    TFolderItemDelegate(QFileSystemModel* model, QObject* parent);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    bool isLeaf(const QString& path) const;

    QFileSystemModel* model_;
    QIcon leaf_;
    mutable QHash<QString, bool> leaves_;
};

// The folder tree: the folders of the file system, opened at the working directory, leaf
// folders with a picture of their own. Directory() is the full path of the selected folder.
class TDirectoryOutline : public QTreeView {
    Q_OBJECT
public:
    explicit TDirectoryOutline(QWidget* parent);
    ~TDirectoryOutline() override;

    QString Directory() const { return directory_; }
    // Selects the folder at path, opening the tree down to it.
    void SetDirectory(const QString& path);

protected:
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<QFileIconProvider> icons_;
    QFileSystemModel* model_;
    QString directory_;
    // Keeps the selected folder in sight while the model lists its ancestors in the
    // background, until the operator takes over.
    bool following_ = false;
};
