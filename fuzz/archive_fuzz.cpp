// Arbitrary bytes into the archive reader: objects, strings and counts.
#include <mfc/afx.h>

#include <cstddef>
#include <cstdint>
#include <set>

namespace {

// A class whose record holds every kind of field a project record has.
// Every node alive, so that each run ends with none (lists own nothing).
std::set<CObject*> g_nodes;

class CFuzzNode : public CObject {
    DECLARE_SERIAL(CFuzzNode)
public:
    CFuzzNode() { g_nodes.insert(this); }
    ~CFuzzNode() override { g_nodes.erase(this); }
    void Serialize(CArchive& ar) override
    {
        ar >> value >> name;
        children.Serialize(ar);
        ar >> link;
        strings.Serialize(ar);
        words.Serialize(ar);
    }
    int value = 0;
    CString name;
    CObList children;
    CObject* link = nullptr;
    CStringArray strings;
    CDWordArray words;
};
IMPLEMENT_SERIAL(CFuzzNode, CObject, VERSIONABLE_SCHEMA | 1)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    CMemFile file(data + 1, static_cast<UINT>(size - 1));
    CArchive ar(&file, CArchive::load);
    try {
        switch (data[0] % 4) {
        case 0:
            for (int i = 0; i < 4; ++i) ar.ReadObject(nullptr);
            break;
        case 1:
            for (int i = 0; i < 8; ++i) {
                CString s;
                ar >> s;
            }
            break;
        case 2:
            for (int i = 0; i < 8; ++i) ar.ReadCount();
            break;
        default: {
            CObList list;
            list.Serialize(ar);
            CStringArray strings;
            strings.Serialize(ar);
            ar.ReadObject(RUNTIME_CLASS(CFuzzNode));
            break;
        }
        }
    } catch (CException* e) {
        e->Delete();
    }
    while (!g_nodes.empty()) delete *g_nodes.begin();
    return 0;
}
