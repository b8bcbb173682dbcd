// A project with one plot view, the window hooks, a status bar, settings
// held in memory and a tablet that the test drives: the ground on which
// the tools, the tablet dialogs and the view's packet path are tested.
#pragma once

#include "ToolsTestSupport.h"

#include "doc/DigitizeTools.h"
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "objects/DrawObject.h"
#include "doc/Tablet.h"
#include "tools/ToolsInstall.h"
#include "view/DocViewHooks.h"
#include "view/PlotixStatusBar.h"
#include "view/PlotixView.h"

#include <mfcwnd/Frame.h>
#include <plotix_test/WindowOnStack.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>

// A tablet whose packets the test puts in.
class TestTablet final : public Tablet {
public:
    bool available = true;
    bool active = false;
    HWND window = nullptr;
    std::map<UINT, TabletPacket> packets;
    int activations = 0;

    // Queues a packet and posts nothing: the test sends the message.
    UINT Put(WORD event, WORD button, LONG x, LONG y)
    {
        const UINT serial = m_next++;
        packets[serial] = TabletPacket{(static_cast<DWORD>(event) << 16) | button, x, y};
        return serial;
    }

private:
    CSize GetOutputExtentsImpl() override { return CSize(30000, 20000); }
    bool DeactivateImpl() override
    {
        active = false;
        window = nullptr;
        return true;
    }
    bool ActivateImpl(HWND w) override
    {
        ++activations;
        active = available;
        window = active ? w : nullptr;
        return active;
    }
    void InitializeImpl() override {}
    bool IsAvailableImpl() override { return available; }
    bool IsActiveImpl() override { return active; }
    bool GetPacketImpl(LPARAM, UINT serial, TabletPacket* packet) override
    {
        auto it = packets.find(serial);
        if (it == packets.end()) return false;
        *packet = it->second;
        packets.erase(it);
        return true;
    }
    BYTE GetButtonCountImpl() override { return 1; }
    CSize GetInputExtentsImpl() override { return CSize(300, 200); }
    CSize GetResolutionImpl() override { return CSize(1, 1); }
    CString GetNameImpl() override { return u"Test Pen"; }
    UINT m_next = 1;
};

// Settings in memory that hand out the test's tablet.
class TabletSettings : public CMemoryDocSettings {
public:
    Tablet* tablet = nullptr;
    Tablet* GetTablet() override { return tablet; }
};

class ToolsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        settings.tablet = &tablet;
        SetDocSettings(&settings);
        SetDocViewHooks(&hooks);
        SetDigitizeTools(&GetToolsArea());
        ASSERT_TRUE(frame.Create(nullptr, u"tools"));
        ASSERT_TRUE(bar.CreateBar(&frame));
        SetPlotixStatusBar(&bar);
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        doc->m_ViewExtent = 30000;
        view = std::make_unique<plotix_test::OnStack<CPlotixView>>();
        ASSERT_TRUE(view->CreateEx(0, nullptr, nullptr, 0, 0, 0, 300, 300, nullptr, nullptr));
        view->SetScales(0.01, 0.01);
        view->SetLogicalExtent(doc->m_ViewExtent);
        view->OnSize(0, 300, 300);
        view->ZoomFullExtents();
        view->SetDocument(doc.get());
    }
    void TearDown() override
    {
        while (doc->GetToolCount() > 1) delete doc->PopTool();
        view->SetDocument(nullptr);
        view->DestroyWindow();
        view.reset();
        doc.reset();
        SetPlotixStatusBar(nullptr);
        frame.DestroyWindow();
        SetDigitizeTools(nullptr);
        SetDocViewHooks(nullptr);
        SetDocSettings(nullptr);
    }

    CString Pane(int pane) const { return bar.GetPaneText(pane); }
    // The objects of the main list, bottom to top.
    std::vector<CDrawObject*> Objects() const
    {
        std::vector<CDrawObject*> out;
        for (POSITION pos = doc->m_DispList.GetHeadPosition(); pos;) out.push_back(doc->m_DispList.GetNext(pos));
        return out;
    }
    // The logical vertices of an object.
    static std::vector<CPoint> Vertices(const CDrawObject* obj)
    {
        std::vector<CPoint> out;
        const DPoint2* pts = obj->GetLogicalPoints();
        for (int i = 0; i < obj->GetPointCount(); ++i)
            out.emplace_back(static_cast<int>(pts[i].x), static_cast<int>(pts[i].y));
        return out;
    }
    // Routes a command as the frame does to the view.
    void Command(UINT id) { view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }

    TestTablet tablet;
    TabletSettings settings;
    CDocViewHooks hooks;
    plotix_test::OnStack<CFrameWnd> frame;
    CPlotixStatusBar bar;
    std::unique_ptr<CPlotixDoc> doc;
    std::unique_ptr<plotix_test::OnStack<CPlotixView>> view;
};
