// A page of the tests that keeps what its scripts write to the console.
#pragma once

#include <QString>
#include <QWebPage>

#include <vector>

namespace corla_test {

class ConsolePage : public QWebPage {
public:
    std::vector<QString> lines;

protected:
    void javaScriptConsoleMessage(const QString& message, int, const QString&) override { lines.push_back(message); }
};

}  // namespace corla_test
