// A stand-in for the Figma desktop app with an accessible menu bar:
// File, Edit, Plugins › (Manage plugins…, Development › (Import plugin from manifest…, Tessaron, …)), Help.
// Prints "triggered: <title>" on standard output when a plugin item fires.
//
//   fake-figma                  the full menu bar
//   fake-figma --no-plugins     no "Plugins" menu (as Figma shows when no file is open)
//   fake-figma --disabled       "Tessaron" is there but disabled
//   fake-figma --hidden-menu-bar the menu bar stays hidden until Alt is pressed and released alone (and
//                               hides again on the next such Alt), as some Figma clients for Linux do

#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

namespace {

void say(const QString &line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Alt pressed and released with no other key between shows or hides the menu bar.
class AltToggle final : public QObject {
  public:
    explicit AltToggle(QMenuBar *bar) : bar_(bar) {}

  protected:
    // Alt itself is kept from the menu bar, whose own Alt handling (keyboard navigation) would otherwise
    // take every other Alt for itself.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (!key->isAutoRepeat())
                altAlone_ = key->key() == Qt::Key_Alt;
            if (key->key() == Qt::Key_Alt)
                return true;
        } else if (event->type() == QEvent::KeyRelease) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() != Qt::Key_Alt)
                return QObject::eventFilter(watched, event);
            if (altAlone_ && !key->isAutoRepeat()) {
                altAlone_ = false;
                bar_->setVisible(!bar_->isVisible());
                say(bar_->isVisible() ? "menu bar shown" : "menu bar hidden");
            }
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QMenuBar *bar_;
    bool altAlone_ = false;
};

QAction *pluginItem(QMenu *menu, const QString &title) {
    QAction *action = menu->addAction(title);
    QObject::connect(action, &QAction::triggered, [title] { say("triggered: " + title); });
    return action;
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("fake-figma"));
    QApplication::setApplicationDisplayName(QStringLiteral("Fake Figma"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A stand-in for the Figma desktop app."));
    parser.addHelpOption();
    const QCommandLineOption noPlugins(QStringLiteral("no-plugins"),
                                       QStringLiteral("Start without a Plugins menu."));
    const QCommandLineOption disabled(QStringLiteral("disabled"), QStringLiteral("Show Tessaron disabled."));
    const QCommandLineOption hiddenBar(QStringLiteral("hidden-menu-bar"),
                                       QStringLiteral("Hide the menu bar until Alt is pressed."));
    parser.addOption(hiddenBar);
    parser.addOption(noPlugins);
    parser.addOption(disabled);
    parser.process(app);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Fake Figma"));
    window.setCentralWidget(new QLabel(QStringLiteral("Untitled design"), &window));
    window.resize(640, 400);

    // A menu bar that stays in the window, as the accessibility tree of a standard app shows it.
    QMenuBar *bar = window.menuBar();
    bar->setNativeMenuBar(false);

    QMenu *file = bar->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("New design file"));
    file->addSeparator();
    QObject::connect(file->addAction(QStringLiteral("Quit")), &QAction::triggered, &app, &QApplication::quit);

    QMenu *edit = bar->addMenu(QStringLiteral("Edit"));
    edit->addAction(QStringLiteral("Undo"));
    edit->addAction(QStringLiteral("Redo"));

    if (!parser.isSet(noPlugins)) {
        QMenu *plugins = bar->addMenu(QStringLiteral("Plugins"));
        pluginItem(plugins, QStringLiteral("Manage plugins…"));
        plugins->addSeparator();
        QMenu *development = plugins->addMenu(QStringLiteral("Development"));
        pluginItem(development, QStringLiteral("Import plugin from manifest…"));
        development->addSeparator();
        pluginItem(development, QStringLiteral("Tessaron"))->setEnabled(!parser.isSet(disabled));
        pluginItem(development, QStringLiteral("Other plugin"));
        QMenu *saved = plugins->addMenu(QStringLiteral("Saved plugins"));
        pluginItem(saved, QStringLiteral("Tessaron (saved)"));
    }

    QMenu *help = bar->addMenu(QStringLiteral("Help"));
    help->addAction(QStringLiteral("About Fake Figma"));

    AltToggle altToggle(bar);
    if (parser.isSet(hiddenBar)) {
        bar->setVisible(false);
        app.installEventFilter(&altToggle);
    }

    window.show();
    // Brought to the front as the app's activation does on a desktop (the test desktop has no window
    // manager, so the window takes the keyboard focus itself).
    window.activateWindow();
    QTimer::singleShot(0, [] { say("ready"); });
    return app.exec();
}
