// The check for texts that lose an "&" to Qt's mnemonics finds each kind of control it knows,
// and passes a text given through literalText().

#include "support/MnemonicText.h"
#include "ui/theme/LiteralText.h"
#include "ui/theme/ThemedButton.h"

#include <QGroupBox>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <gmock/gmock.h>

namespace {

using namespace sculptory;
using ::testing::HasSubstr;

// A single "&" vanishes and the character after it stays, while "&&" becomes one "&". In "Tom &&&
// Jerry" the first two make the "&" that is shown and the third is lost, giving "Tom & Jerry". In
// "Files…" the lone "&" leaves its two spaces behind.
TEST(MnemonicCheck, ShownTextFollowsQt)
{
    for (const auto& [text, shown] : {std::pair{"Delete Generation & Files\u2026", "Delete Generation  Files\u2026"},
                                      std::pair{"Show Details && Options", "Show Details & Options"},
                                      std::pair{"&Edit", "Edit"}, std::pair{"Tom &&& Jerry", "Tom & Jerry"},
                                      std::pair{"Trailing &", "Trailing "}}) {
        EXPECT_EQ(sculptory::testing::mnemonicShown(QString::fromUtf8(text)), QString::fromUtf8(shown)) << text;
    }
    // The round trip has to give the text back unchanged, so literalText() must protect the single
    // "&" and both characters of the "&&".
    EXPECT_EQ(sculptory::testing::mnemonicShown(ui::literalText(QStringLiteral("A & B && C"))), QStringLiteral("A & B && C"));
}

TEST(MnemonicCheck, FindsEachKindOfControlAndSparesTheMeantOnes)
{
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&Edit"))->addAction(QStringLiteral("Cut & Paste"));
    auto* page = new QWidget(&window);
    auto* column = new QVBoxLayout(page);
    column->addWidget(new QPushButton(QStringLiteral("Create & use"), page));
    column->addWidget(new QPushButton(ui::literalText(QStringLiteral("Accept & Download")), page));
    column->addWidget(new ui::ThemedButton(ui::ThemedButton::Kind::accent, QStringLiteral("Create & use this folder"), 13, page));
    auto* tabs = new QTabBar(page);
    tabs->addTab(QStringLiteral("Look & Feel"));
    column->addWidget(tabs);
    column->addWidget(new QGroupBox(QStringLiteral("Sizes & Colours"), page));
    window.setCentralWidget(page);
    // This menu is neither in the menu bar nor opened; its parent is its one tie to the window.
    auto* menu = new QMenu(page);
    menu->addAction(QStringLiteral("Show Details & Options"));
    menu->addAction(ui::literalText(QStringLiteral("Delete Generation & Files\u2026")));

    const QStringList found = sculptory::testing::eatenAmpersands(window);
    // Six texts above hold a bare "&", the themed button's among them, yet five are expected.
    // "Create & use" is a substring of both buttons' texts, so it is the count that shows one of
    // the two is spared.
    EXPECT_EQ(found.size(), 5) << found.join(u'\n').toStdString();
    for (const char* text : {"Cut & Paste", "Create & use", "Look & Feel", "Sizes & Colours", "Show Details & Options"})
        EXPECT_THAT(found.join(u'\n').toStdString(), HasSubstr(text));
    // The whole joined report is searched, so the entry for "Cut & Paste" must not mention the
    // title of its menu either.
    EXPECT_THAT(found.join(u'\n').toStdString(), ::testing::Not(HasSubstr("Edit")))
        << "the menu bar's titles keep their mnemonics";

    // The box is checked without being shown, and its two buttons differ only in literalText().
    QMessageBox box;
    box.addButton(QStringLiteral("Save & Quit"), QMessageBox::AcceptRole);
    box.addButton(ui::literalText(QStringLiteral("Quit & Discard")), QMessageBox::RejectRole);
    const QStringList inBox = sculptory::testing::eatenAmpersands(box);
    ASSERT_EQ(inBox.size(), 1) << inBox.join(u'\n').toStdString();
    EXPECT_THAT(inBox.front().toStdString(), HasSubstr("Save & Quit"));
}

} // namespace
