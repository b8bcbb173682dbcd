// A native object for test pages that keeps the script errors handed to it.
#pragma once

#include <QObject>
#include <QVariantMap>

#include <vector>

namespace corla_test {

class ScriptErrorSink : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void OnError(const QVariantMap& error) { errors.push_back(error); }
    std::vector<QVariantMap> errors;
};

}  // namespace corla_test
