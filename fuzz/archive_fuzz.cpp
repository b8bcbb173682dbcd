// Arbitrary bytes into the archive reader: objects, strings and counts,
// read the way the program reads its records. Every object is read as one
// of a requested class, and every list owns the new objects it reads and
// nothing else (a reference to an object that another list or the caller
// already holds is a broken file), so that each run ends with everything
// it read freed by its owner.
//
// With PLOTIX_FUZZ_WRITE_SEEDS=<folder> the target first writes one input
// of each kind into the folder, as a seed corpus (fuzz/seeds/archive holds
// them).
#include <mfc/afx.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// The nodes that some owner holds in the run under way.
std::unordered_set<const CObject*> g_claimed;

// A class whose record holds every kind of field a project record has:
// values, a string, a list of owned objects, a reference to another object
// and the class library's collections.
class CFuzzNode : public CObject {
    DECLARE_SERIAL(CFuzzNode)
public:
    CFuzzNode() = default;
    ~CFuzzNode() override
    {
        g_claimed.erase(this);
        for (CFuzzNode* child : children) delete child;
        if (ownsLink) delete link;
    }
    void Serialize(CArchive& ar) override;
    // Reads a list of new nodes; nothing read is kept on failure.
    static void ReadOwned(CArchive& ar, std::vector<CFuzzNode*>& list);

    int value = 0;
    CString name;
    std::vector<CFuzzNode*> children;
    CObject* link = nullptr;  // a node that another owner holds, or a new one of its own
    bool ownsLink = false;
    CStringArray strings;
    CDWordArray words;
};

// A new node of the archive for its owner; a missing entry or one that an
// owner holds already is a broken file.
CFuzzNode* Claim(CObject* object)
{
    if (!object) AfxThrowArchiveException(CArchiveException::badClass);
    if (!g_claimed.insert(object).second) AfxThrowArchiveException(CArchiveException::badIndex);
    return static_cast<CFuzzNode*>(object);
}

void CFuzzNode::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << value << name;
        ar.WriteCount(children.size());
        for (const CFuzzNode* child : children) ar.WriteObject(child);
        ar.WriteObject(link);
    } else {
        ar >> value >> name;
        ReadOwned(ar, children);
        link = ar.ReadObject(GetThisClass());
        // Every node read whole has its owner by now: one that has none is new.
        if (link && !g_claimed.count(link)) ownsLink = Claim(link) != nullptr;
    }
    strings.Serialize(ar);
    words.Serialize(ar);
}

void CFuzzNode::ReadOwned(CArchive& ar, std::vector<CFuzzNode*>& list)
{
    ULONGLONG n = ar.ReadCount();
    ar.EnsureAvailable(n, 2);
    try {
        while (n--) list.push_back(Claim(ar.ReadObject(GetThisClass())));
    } catch (...) {
        for (CFuzzNode* node : list) delete node;
        list.clear();
        throw;
    }
}

IMPLEMENT_SERIAL(CFuzzNode, CObject, VERSIONABLE_SCHEMA | 1)

// The first byte picks what the rest is read as.
enum Kind { kRoots, kStrings, kCounts, kRecord, kKinds };

void WriteSeeds(const std::string& folder)
{
    auto write = [&](const char* name, BYTE kind, const std::function<void(CArchive&)>& body) {
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            body(ar);
            ar.Close();
        }
        std::vector<BYTE> bytes = file.Detach();
        bytes.insert(bytes.begin(), kind);
        std::ofstream(folder + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    // A node with two children, the second linking back to the first, and
    // a second root that links to the first root.
    CFuzzNode root;
    root.value = 7;
    root.name = u"root";
    root.strings.Add(u"Depth");
    root.words.Add(42);
    auto* first = new CFuzzNode;
    first->name = u"first";
    auto* second = new CFuzzNode;
    second->link = first;
    root.children = {first, second};
    CFuzzNode other;
    other.link = &root;
    write("roots", kRoots, [&](CArchive& ar) {
        ar.WriteObject(&root);
        ar.WriteObject(&other);
    });
    write("strings", kStrings, [](CArchive& ar) {
        ar << CString(u"wide text") << CString(u"") << CString(u"Ω");
    });
    write("counts", kCounts, [](CArchive& ar) {
        for (ULONGLONG n : {0ull, 5ull, 0xFFFEull, 0xFFFFull, 0x12345678ull}) ar.WriteCount(n);
    });
    write("record", kRecord, [&](CArchive& ar) {
        CStringArray strings;
        strings.Add(u"Name");
        strings.Serialize(ar);
        ar.WriteCount(2);
        ar.WriteObject(&root);
        ar.WriteObject(&other);
    });
    root.children.clear();
    delete first;
    delete second;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = std::getenv("PLOTIX_FUZZ_WRITE_SEEDS")) WriteSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    CMemFile file(data + 1, static_cast<UINT>(size - 1));
    CArchive ar(&file, CArchive::load);
    std::vector<CFuzzNode*> roots;
    try {
        switch (data[0] % kKinds) {
        case kRoots:
            for (int i = 0; i < 4; ++i) roots.push_back(Claim(ar.ReadObject(RUNTIME_CLASS(CFuzzNode))));
            break;
        case kStrings:
            for (int i = 0; i < 8; ++i) {
                CString s;
                ar >> s;
            }
            break;
        case kCounts:
            for (int i = 0; i < 8; ++i) ar.ReadCount();
            break;
        default: {
            CStringArray strings;
            strings.Serialize(ar);
            CFuzzNode::ReadOwned(ar, roots);
            break;
        }
        }
    } catch (CException* e) {
        e->Delete();
    }
    for (CFuzzNode* node : roots) delete node;
    g_claimed.clear();
    return 0;
}
