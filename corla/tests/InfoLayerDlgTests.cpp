/*
 * Checks the layer information dialog by building it from Layer objects and reading its table back
 * as pairs of text. Title, name and description come first, then the parameters, and a row whose
 * name or value is empty after trimming is left out. A RecordingHelp takes the place of the help
 * viewer and keeps the topics asked for.
 */
#include "CorlaTestSupport.h"
#include "InfoLayerDlg.h"

#include "TextConversion.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

using corla_test::RecordingHelp;

// Each cell up to rowCount() must hold an item, since item() returns null for an unset one.
std::vector<std::pair<QString, QString>> Rows(const QTableWidget* table)
{
    std::vector<std::pair<QString, QString>> rows;
    for (int r = 0; r < table->rowCount(); ++r) rows.emplace_back(table->item(r, 0)->text(), table->item(r, 1)->text());
    return rows;
}

TEST(InfoLayerDlg, RowsAreTrimmedAndBlankOnesLeftOut)
{
    corla_test::EnsureGui();
    corla::Layer layer;
    layer.title = QStringLiteral("  Roads  ");
    layer.name = QStringLiteral("roads");
    layer.description = QStringLiteral("Main roads");
    // A blank value drops the row, and so does a blank key with a filled value. The 20000
    // characters must come back whole, without being cut.
    layer.params = {{QStringLiteral("blank"), QStringLiteral("   ")},
                    {QStringLiteral(" "), QStringLiteral("no key")},
                    {QStringLiteral("crs"), QStringLiteral(" EPSG:4326 ")},
                    {QStringLiteral("long"), QString(20000, QLatin1Char('x'))}};
    corla::InfoLayerDlg dialog(layer, nullptr, std::make_shared<RecordingHelp>());
    const QTableWidget* table = dialog.Table();
    const std::vector<std::pair<QString, QString>> expected = {{"Title:", "Roads"},
                                                               {"Name:", "roads"},
                                                               {"Description:", "Main roads"},
                                                               {"crs", "EPSG:4326"},
                                                               {"long", QString(20000, QLatin1Char('x'))}};
    EXPECT_EQ(Rows(table), expected);
    EXPECT_EQ(table->columnCount(), 2);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("Name"));
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("Description"));
    // Without a header item of its own a row would show its number, so each row has one with empty
    // text.
    for (int r = 0; r < table->rowCount(); ++r) EXPECT_TRUE(table->verticalHeaderItem(r)->text().isEmpty()) << r;
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Layer Information"));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
}

TEST(InfoLayerDlg, EmptyDescriptionWithoutParamsGivesTwoRows)
{
    corla_test::EnsureGui();
    corla::Layer layer;
    layer.title = QStringLiteral("Roads");
    layer.name = QStringLiteral("roads");
    // The dialog can be built without a help object.
    corla::InfoLayerDlg dialog(layer, nullptr, nullptr);
    const std::vector<std::pair<QString, QString>> expected = {{"Title:", "Roads"}, {"Name:", "roads"}};
    EXPECT_EQ(Rows(dialog.Table()), expected);
}

TEST(InfoLayerDlg, ButtonsEndTheDialogAndHelpShowsItsTopic)
{
    corla_test::EnsureGui();
    auto help = std::make_shared<RecordingHelp>();
    corla::Layer layer;
    corla::InfoLayerDlg dialog(layer, nullptr, help);
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    buttons->button(QDialogButtonBox::Help)->click();
    ASSERT_EQ(help->shown.size(), 1u);
    EXPECT_EQ(help->shown[0].first, QStringLiteral("Corla-InfoDataLayer.htm"));
    EXPECT_TRUE(help->shown[0].second.isEmpty());
    // An empty layer gives no rows at all: a blank title and name are left out just as a blank
    // description is.
    EXPECT_EQ(dialog.Table()->rowCount(), 0);

    dialog.show();
    buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Ok has hidden the dialog, so it is shown again for reject() to have something to close;
    // result() then goes from Accepted to Rejected.
    dialog.show();
    dialog.reject();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
