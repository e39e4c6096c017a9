// The one window: the disk list as its content, and the File, Edit, View and Help menus.
#pragma once

#include <QList>
#include <QMainWindow>

class QAction;
class QMenu;

namespace quenwick {

class ContentView;
class DiskStore;

class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit MainWindow(DiskStore& store, QWidget* parent = nullptr);
    ~MainWindow() override;

    DiskStore& store() const { return store_; }
    ContentView* contentView() const { return content_; }
    // Other commands (feedback, updates) append their items here, after the separator.
    QMenu* helpMenu() const { return helpMenu_; }
    // The background watcher's switch goes here, after a separator.
    QMenu* viewMenu() const { return viewMenu_; }
    QAction* copyReportAction() const { return copyReport_; }
    QAction* rescanAction() const { return rescan_; }
    QAction* helpAction() const { return help_; }

    // The height that shows the whole content at the window's width, up to `availableHeight`
    // for the frame and the window together, and never below the window's minimum.
    int fittedHeight(int availableHeight) const;

  private:
    void buildMenus();
    void updateCommands();
    void updateEditing();
    void fitFirstContent();

    DiskStore& store_;
    ContentView* content_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QAction* copyReport_ = nullptr;
    QAction* rescan_ = nullptr;
    QAction* help_ = nullptr;
    bool fitted_ = false;
    QList<QAction*> editing_;  // Undo, Redo, Cut, Paste
};

}  // namespace quenwick
