// The one window: the disk list as its content, and the File, Edit, View and Help menus.
#pragma once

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

    DiskStore& store() const { return store_; }
    ContentView* contentView() const { return content_; }
    // Other commands (feedback, updates) append their items here, after the separator.
    QMenu* helpMenu() const { return helpMenu_; }
    // The background watcher's switch goes here, after a separator.
    QMenu* viewMenu() const { return viewMenu_; }
    QAction* copyReportAction() const { return copyReport_; }
    QAction* rescanAction() const { return rescan_; }
    QAction* helpAction() const { return help_; }

    // The height that shows the whole content at the window's width, never less than the
    // window has, up to `availableHeight` for the frame and the window together.
    int fittedHeight(int availableHeight) const;

  private:
    void buildMenus();
    void updateCommands();
    void fitFirstContent();

    DiskStore& store_;
    ContentView* content_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    QMenu* viewMenu_ = nullptr;
    QAction* copyReport_ = nullptr;
    QAction* rescan_ = nullptr;
    QAction* help_ = nullptr;
    bool fitted_ = false;
};

}  // namespace quenwick
