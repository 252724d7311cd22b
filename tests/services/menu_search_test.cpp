#include "services/menu_search.h"

#include <deque>

#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace tessaron {
namespace {

// A made-up element tree. A node may hide its children for its first few reads, as a menu does while
// it is opening.
struct Node {
    QString title;
    std::vector<Node *> children;
    bool pressWorks = true;
    int hiddenReads = 0;
    int presses = 0;
};

class FakeMenus {
  public:
    Node *node(const QString &title, std::vector<Node *> children = {}) {
        nodes_.push_back(Node{title, std::move(children)});
        return &nodes_.back();
    }
    // A menu-bar or menu item with a submenu: the item, one untitled menu, the entries.
    Node *menu(const QString &title, std::vector<Node *> entries) { return node(title, {node("", entries)}); }

    Node *bar = nullptr;
    std::vector<std::chrono::milliseconds> sleeps;
    std::vector<QString> pressOrder;

    MenuTree<Node *> tree() {
        return {[this]() -> std::optional<Node *> {
                    if (!bar)
                        return std::nullopt;
                    return bar;
                },
                [](Node *const &n) {
                    if (n->hiddenReads > 0) {
                        --n->hiddenReads;
                        return std::vector<Node *>{};
                    }
                    return n->children;
                },
                [](Node *const &n) { return n->title; },
                [this](Node *const &n) {
                    ++n->presses;
                    pressOrder.push_back(n->title);
                    return n->pressWorks;
                }};
    }
    MenuSearch::Sleep sleep() {
        return [this](std::chrono::milliseconds ms) { sleeps.push_back(ms); };
    }
    bool press(const QStringList &path, std::vector<Node *> *pressed = nullptr) {
        return MenuSearch::pressPath(tree(), path, sleep(), pressed);
    }

  private:
    std::deque<Node> nodes_;
};

// Plugins › Development › Tessaron with neighbours, shaped as a Qt app shows it, and a decoy
// File › Development › Tessaron.
class MenuSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tessaron = m.node("Tessaron");
        development = m.menu("Development", {m.node("Import plugin from manifest…"), tessaron});
        plugins = m.menu("Plugins", {m.node("Manage plugins…"), development});
        file = m.menu("File", {m.node("New design file"), m.menu("Development", {m.node("Tessaron")})});
        m.bar = m.node("", {file, plugins, m.menu("Help", {})});
    }
    FakeMenus m;
    Node *file, *plugins, *development, *tessaron;
};

TEST_F(MenuSearchTest, PressesTheWholePathEachSearchStartingAtThePressedElement) {
    std::vector<Node *> pressed;
    EXPECT_TRUE(m.press({"Plugins", "Development", "Tessaron"}, &pressed));
    // File › Development › Tessaron exists too, but the search for "Development" starts inside Plugins.
    EXPECT_EQ(pressed, (std::vector<Node *>{plugins, development, tessaron}));
    EXPECT_TRUE(m.sleeps.empty());
}

TEST_F(MenuSearchTest, MissingElementCostsFifteenAttemptsAndIsNotPressed) {
    std::vector<Node *> pressed;
    EXPECT_FALSE(m.press({"Plugins", "Development", "Other"}, &pressed));
    EXPECT_EQ(pressed, (std::vector<Node *>{plugins, development}));
    EXPECT_EQ(m.sleeps, std::vector<std::chrono::milliseconds>(15, std::chrono::milliseconds(100)));
}

TEST_F(MenuSearchTest, TitlesMatchExactly) {
    for (const char *title : {"plugins", "Plugins ", "Plug", "PLUGINS"}) {
        m.sleeps.clear();
        EXPECT_FALSE(m.press({title})) << title;
        EXPECT_EQ(m.sleeps.size(), 15u) << title;
        EXPECT_FALSE(MenuSearch::hasTopLevel(m.tree(), title)) << title;
    }
    EXPECT_EQ(plugins->presses, 0);
}

TEST_F(MenuSearchTest, AMenuThatOpensLateIsFoundOnALaterAttempt) {
    plugins->children.front()->hiddenReads = 3;
    EXPECT_TRUE(m.press({"Plugins", "Development"}));
    EXPECT_EQ(m.sleeps.size(), 3u);
}

TEST_F(MenuSearchTest, AFailedPressIsNotRetriedAndEndsThePath) {
    development->pressWorks = false;
    EXPECT_FALSE(m.press({"Plugins", "Development", "Tessaron"}));
    EXPECT_EQ(development->presses, 1);
    EXPECT_EQ(tessaron->presses, 0);
    EXPECT_TRUE(m.sleeps.empty());
}

TEST_F(MenuSearchTest, LastItemThatCannotBePressedFailsThePath) {
    tessaron->pressWorks = false;
    EXPECT_FALSE(m.press({"Plugins", "Development", "Tessaron"}));
    EXPECT_EQ(m.pressOrder, (std::vector<QString>{"Plugins", "Development", "Tessaron"}));
}

TEST_F(MenuSearchTest, EmptyPathNeedsOnlyAReadableMenuBar) {
    EXPECT_TRUE(m.press({}));
    EXPECT_TRUE(m.pressOrder.empty());
    m.bar = nullptr;
    EXPECT_FALSE(m.press({}));
    EXPECT_FALSE(m.press({"Plugins"}));
    EXPECT_FALSE(MenuSearch::hasTopLevel(m.tree(), "Plugins"));
    EXPECT_TRUE(m.sleeps.empty());
}

TEST_F(MenuSearchTest, TopLevelLookSeesOnlyDirectChildrenOfTheMenuBar) {
    EXPECT_TRUE(MenuSearch::hasTopLevel(m.tree(), "Plugins"));
    EXPECT_TRUE(MenuSearch::hasTopLevel(m.tree(), "Help"));
    EXPECT_FALSE(MenuSearch::hasTopLevel(m.tree(), "Development"));
    EXPECT_FALSE(MenuSearch::hasTopLevel(m.tree(), "Tessaron"));
}

TEST(MenuSearch, SearchGoesTwoLevelsDeepChildByChild) {
    FakeMenus m;
    Node *deep = m.node("X");
    Node *grandchild = m.node("X");
    Node *laterChild = m.node("X");
    Node *root = m.node("root", {m.node("a", {m.node("b", {deep})}), m.node("c", {grandchild}), laterChild});
    const auto tree = m.tree();
    // A grandchild under an earlier child wins over a direct child that comes later.
    EXPECT_EQ(MenuSearch::find(tree, root, "X"), grandchild);
    // Three levels down is out of reach.
    Node *onlyDeep = m.node("root", {m.node("a", {m.node("b", {m.node("Y")})})});
    EXPECT_EQ(MenuSearch::find(tree, onlyDeep, "Y"), std::nullopt);
    // An untitled element has the empty title, so the empty title finds it.
    EXPECT_EQ(MenuSearch::find(tree, onlyDeep, ""), std::nullopt);
    Node *untitled = m.node("");
    EXPECT_EQ(MenuSearch::find(tree, m.node("root", {m.node("a"), untitled}), ""), untitled);
}

} // namespace
} // namespace tessaron
