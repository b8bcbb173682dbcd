// The preview page as a test fixture: loaded afresh for every test, with
// the loopback map server running.
#pragma once

#include "PreviewPageHarness.h"

#include <gtest/gtest.h>

namespace corla_test {

class PreviewPageTest : public ::testing::Test, public PreviewPageHarness {
protected:
    using PreviewPageHarness::Run;  // not the test's own

    static void SetUpTestSuite() { SetUpPages(); }

    void SetUp() override
    {
        const LoopbackWms& wms = LoopbackWms::Shared();
        ASSERT_TRUE(wms.Error().isEmpty()) << wms.Error().toStdString();
        LoadPage();
    }

    void LoadPage() { ASSERT_TRUE(PreviewPageHarness::LoadPage()) << Log(); }
    void RequestCaps(const QString& url, bool flush = false)
    {
        ASSERT_TRUE(PreviewPageHarness::RequestCaps(url, flush)) << Log();
    }
};

}  // namespace corla_test
