// Corla's progress reporter: commonlib's progress interface over a Qt
// progress dialog. The operator's Cancel reaches the reporting code as
// commonlib's abort exception at its next report.
#pragma once

#include <commonlib/IProgress.h>

#include <QProgressDialog>
#include <QSharedPointer>

class QWidget;

namespace corla {

class Progress : public shr::IProgress {
public:
    explicit Progress(QWidget* parent);
    ~Progress() override;

    void ProgressStart(const shr::GString& title, int, int) override;
    void ProgressStop() override;
    void ProgressProportion(double fraction) override;
    void ProgressIndeterminate() override;
    void ProgressMessage(const shr::GString& text) override;

    QProgressDialog* Dialog() const { return m_dialog.data(); }

private:
    void ThrowIfCancelled(int line) const;

    QSharedPointer<QProgressDialog> m_dialog;
};

}  // namespace corla
