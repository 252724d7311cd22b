// A stand-in for the Figma desktop app with an accessible menu bar:
// File, Edit, Plugins › (Manage plugins…, Development › (Import plugin from manifest…, Tessaron, …)), Help.
// Prints "triggered: <title>" on standard output when a plugin item fires.
//
//   fake-figma                  the full menu bar
//   fake-figma --no-plugins     no "Plugins" menu (as Figma shows when no file is open)
//   fake-figma --disabled       "Tessaron" is there but disabled

#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

namespace {

void say(const QString &line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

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

    window.show();
    QTimer::singleShot(0, [] { say("ready"); });
    return app.exec();
}
