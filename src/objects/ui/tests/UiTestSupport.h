// What the tests of the object dialogs share: a message presenter that
// keeps the texts of the boxes it is asked to show and answers OK.
#pragma once

#include <plotix_err/Presenter.h>

#include <vector>

namespace uitest {

struct Boxes : plotix_err::IMessagePresenter {
    std::vector<CString> texts;
    int ShowMessageBox(const CString& text, const CString&, UINT, QWidget*) override
    {
        texts.push_back(text);
        return IDOK;
    }
    void Beep(UINT) override {}
};

}  // namespace uitest
