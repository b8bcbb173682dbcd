// The contouring server that stands in for the outside contouring program:
// its object model (application, plot documents, their maps and layers,
// the window, the selection) answering the calls of RelvWire.h, the
// gridding of point files through the project's gridder, and the maps it
// makes of a grid. It has no window: visibility and redraw are recorded.
//
// What is not here: the socket and the process (main.cpp). The
// model runs in-process in tests and the fuzz target.
#pragma once

#include <relievowire/RelvWire.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace relv {

struct ServerOptions {
    // The application's version text, or a null text.
    std::u16string versionText = u"13";
    bool nullVersion = false;
    // Whether the diagnostic call answers.
    bool diagnostics = false;
};

class Server {
public:
    explicit Server(ServerOptions options);

    // Answers one call; a bad handle, entry, argument count or type gives a
    // failing status with a description.
    Answer Dispatch(const Call& call);
    bool QuitAsked() const { return m_quit; }
    // The major version the method tables follow.
    int MajorVersion() const { return m_major; }
    // What the diagnostic call answers: visibility, redraw, each document
    // with its maps, and the calls received so far.
    std::string Diagnostics() const;

    // The most objects the server hands out.
    static constexpr std::size_t kMaxObjects = 100000;
    // How many of the latest calls the diagnostic call lists.
    static constexpr std::size_t kRecordedCalls = 16;

private:
    struct MapRecord {
        std::string kind;  // "base", "post", "contour", "image", "relief", "combined"
        std::string source;
        std::vector<std::string> files;  // what was written for the map
        std::u16string layerName;
        bool hasLimits = false;
        double limits[4] = {0, 0, 0, 0};
    };
    struct Document {
        std::vector<MapRecord> maps;
        bool allSelected = false;
    };
    struct Object {
        ObjectKind kind;
        int doc = -1;
        int map = -1;
    };

    Answer Invoke(const Object& object, std::uint32_t entry, const std::vector<Variant>& args);
    Answer GridData(const std::vector<Variant>& args);
    Answer AddMap(int doc, const std::string& kind, const std::vector<Variant>& args);
    Answer AddGridMap(int doc, std::uint32_t entry, const std::vector<Variant>& args);
    Answer SetImageLimits(const Object& layer, const std::vector<Variant>& args);
    Answer Handle(ObjectKind kind, int doc = -1, int map = -1);

    ServerOptions m_options;
    int m_major = 0;
    std::vector<Object> m_objects;  // handle = index + 1
    std::map<std::tuple<int, int, int>, std::uint32_t> m_handles;
    std::vector<Document> m_docs;
    bool m_visible = false;
    bool m_redraw = true;
    bool m_quit = false;
    std::vector<std::string> m_record;
};

}  // namespace relv
