// A project shown in one plot view with the "Property Manager" pane docked
// in a frame, its sections installed, and the message boxes recorded; and
// the ways a user drives the pane's rows.
#pragma once

#include "view/tests/ViewTestSupport.h"

#include "doc/GlobalOptions.h"
#include "inspector/PropertySections.h"
#include "view/PropertyInspectorPane.h"

#include <mfc/Exceptions.h>
#include <plotix_err/ErrorReporter.h>
#include <vtpi/PageUnits.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest/QTest>

// Readable texts in the failures.
inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << QString::fromUtf16(s.GetString()).toStdString() << '"'; }

namespace pitest {

struct PaneWorld {
    PaneWorld()
    {
        previous = plotix_err::SetMessagePresenter(&boxes);
        SetDocSettings(&settings);
        world = std::make_unique<ViewWorld>();
        InstallPropertySections();
        pane = std::make_unique<CPropertyInspectorPane>();
        pane->Create(u"Property Manager", world->frame.get(), RECT{0, 0, 300, 500}, TRUE, 603, 0x50001408);
        pane->MoveWindow(0, 0, 300, 500);
        if (QWidget* w = pane->GetWidget()) {
            w->window()->resize(300, 500);
            w->window()->show();
        }
        SetPropertyInspector(pane.get());
        Units(1);
        SetInspectorAutoUpdate(true);
        ClearBoxes();
    }
    ~PaneWorld()
    {
        SetPropertyInspector(nullptr);
        pane->DestroyWindow();
        pane.reset();
        world.reset();
        SetPropertySectionMaker(nullptr);
        SetDocSettings(nullptr);
        plotix_err::SetMessagePresenter(previous);
        Units(1);
    }
    // 1 inches, 2 centimetres, for the program and the tree alike.
    static void Units(int units)
    {
        GetGlobalOptions().SetPageUnits(static_cast<WORD>(units));
        vtpi::SetPageUnits(units);
    }
    CPlotixDoc& Doc() { return *world->doc; }
    // Forgets the messages shown (a message repeated at once is shown again).
    void ClearBoxes()
    {
        plotix_err::CErrorReporter::Instance().FlushRepeatedMessages();
        plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
        boxes.Clear();
    }
    vtpi::COptionTree& Tree() { return pane->GetTree(); }
    void ShowSelection() { pane->ShowSelection(Doc().m_DispList, world->view.get()); }
    // The section with the title (the first one), or null.
    CPISection* Section(const CString& title)
    {
        for (INT_PTR i = 0; i < Tree().GetSectionCount(); ++i)
            if (auto* s = dynamic_cast<CPISection*>(Tree().GetSection(i)); s && s->GetTitle() == title) return s;
        return nullptr;
    }
    std::vector<CString> Titles()
    {
        std::vector<CString> out;
        for (INT_PTR i = 0; i < Tree().GetSectionCount(); ++i) out.push_back(Tree().GetSection(i)->GetLabelText());
        return out;
    }

    plotix_test::RecordingPresenter boxes;
    plotix_err::IMessagePresenter* previous = nullptr;
    CMemoryDocSettings settings;
    std::unique_ptr<ViewWorld> world;
    std::unique_ptr<CPropertyInspectorPane> pane;
};

template <class Row = vtpi::COptionTreeItem>
Row* RowOf(vtpi::CPISection* s, UINT id)
{
    return s ? dynamic_cast<Row*>(s->GetPropItem(id)) : nullptr;
}

// The ids of a section's rows in order.
inline std::vector<UINT> RowIds(vtpi::CPISection* s)
{
    std::vector<UINT> ids;
    QTreeWidgetItem* item = s ? s->GetTreeItem() : nullptr;
    for (int i = 0; item && i < item->childCount(); ++i) {
        auto* row = reinterpret_cast<vtpi::COptionTreeItem*>(item->child(i)->data(0, Qt::UserRole).value<quintptr>());
        ids.push_back(row ? row->GetCtrlID() : 0);
    }
    return ids;
}

// Types the text into a row's line edit and commits it as Enter does.
inline void Type(vtpi::COptionTreeItem* row, const QString& text)
{
    ASSERT_NE(row, nullptr);
    QWidget* editor = row->GetEditor();
    ASSERT_NE(editor, nullptr);
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line) line = editor->findChild<QLineEdit*>(QStringLiteral("value"));
    ASSERT_NE(line, nullptr);
    line->setText(text);
    emit line->editingFinished();
}

inline void Choose(vtpi::COptionTreeItem* row, int index)
{
    ASSERT_NE(row, nullptr);
    auto* box = qobject_cast<QComboBox*>(row->GetEditor());
    ASSERT_NE(box, nullptr);
    box->setCurrentIndex(index);
    emit box->activated(index);
}

inline void Click(vtpi::COptionTreeItem* row)
{
    ASSERT_NE(row, nullptr);
    auto* box = qobject_cast<QCheckBox*>(row->GetEditor());
    ASSERT_NE(box, nullptr);
    box->click();
}

}  // namespace pitest
