// Arbitrary bytes into Corla's catalogue loading and command line. The input
// is cut at its first two NUL bytes into the shipped catalogue, the user
// catalogue and a command line (words split at spaces). Each input must load
// (or fail with Corla's errors) and save again, never crash, hang or
// allocate without bound.
#include "FuzzScratch.h"

#include "DataSourceTree.h"
#include "Settings.h"

#include <commonlib/Exception.h>

#include <QFile>

#include <cstdint>
#include <string>
#include <vector>

namespace {

QString Folder()
{
    static const QString folder = QString::fromStdString(fuzzscratch::Folder().string());
    return folder;
}

void WriteFile(const QString& path, const std::string& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t first = input.find('\0');
    const std::size_t second = first == std::string::npos ? std::string::npos : input.find('\0', first + 1);
    const std::string shipped = input.substr(0, first);
    const std::string user = first == std::string::npos ? std::string() : input.substr(first + 1, second - first - 1);
    const std::string commandLine = second == std::string::npos ? std::string() : input.substr(second + 1);

    const corla::CatalogueFiles files{Folder() + "/corla.ini", Folder() + "/user.ini"};
    WriteFile(files.shipped, shipped);
    WriteFile(files.user, user);
    {
        corla::DataSourceTree tree;
        try {
            tree.Load(files);
            tree.SaveUserCatalogue(files.user);
            corla::DataSourceTree again;
            again.Load(files);
        } catch (const shr::Exception&) {
        }
    }

    std::vector<std::string> words{"corlau"};
    std::string word;
    for (const char ch : commandLine) {
        if (ch == ' ') {
            words.push_back(word);
            word.clear();
        } else {
            word += ch;
        }
    }
    words.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    try {
        corla::ReadCommandLine(static_cast<int>(argv.size()), argv.data());
    } catch (const shr::InternalErrorException&) {
    }
    return 0;
}
