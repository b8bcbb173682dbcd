// Corla's catalogue tree filled with 20,000 layers of one server (the
// answer to a layer request) and walked through index() and data() over
// every row and column, beside a QStandardItemModel built and walked with
// the same rows. Goal: within 3x of the standard model.
#include "DataSourceTree.h"

#include <QStandardItemModel>

#include <benchmark/benchmark.h>

namespace {

constexpr int kLayers = 20000;

// Built on the first call and kept. Both benchmarks call this before their loops, so making the
// maps is not timed.
const QVariantList& LayerMaps()
{
    static const QVariantList maps = [] {
        QVariantList list;
        for (int i = 0; i < kLayers; ++i)
            list.push_back(QVariantMap{{"name", QString("layer_%1").arg(i)},
                                       {"title", QString("Layer %1").arg(i)},
                                       {"abstract", QString("The layer number %1").arg(i)}});
        return list;
    }();
    return maps;
}

// Touches every row's three columns through the model's own interface.
template <typename Model>
std::size_t Walk(const Model& model, const QModelIndex& parent)
{
    // The summed text lengths are returned so that the callers can hand them to DoNotOptimize,
    // which keeps the reads from being dropped.
    std::size_t total = 0;
    const int rows = model.rowCount(parent);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < 3; ++column)
            total += static_cast<std::size_t>(model.data(model.index(row, column, parent)).toString().size());
    return total;
}

// A catalogue of one category holding one server, put straight into m_topLevel before any index is
// asked for. The server's url and type are the same strings that the benchmark passes to
// OnResponseLayers, so change them together.
class Tree : public corla::DataSourceTree {
public:
    Tree()
    {
        auto category = qt_helpers::MakeNode(QVariant::fromValue(corla::Category{"Maps"}));
        corla::DataSource source;
        source.title = "Server";
        source.type = "WMS";
        source.url = "http://127.0.0.1/wms";
        qt_helpers::TreeNode::AddChild(category.get(), qt_helpers::MakeNode(QVariant::fromValue(source)));
        m_topLevel.push_back(category);
    }
};

void BM_CatalogueTreeLayers(benchmark::State& state)
{
    const QVariantList& maps = LayerMaps();
    for (auto _ : state) {
        Tree tree;
        // The inner index is the category "Maps", the outer one its first child, the server. The
        // layers go below that server, and Walk uses the same index as its parent.
        const QModelIndex source = tree.index(0, 0, tree.index(0, 0));
        tree.fetchMore(source);
        tree.OnResponseLayers("http://127.0.0.1/wms", "WMS", maps);
        benchmark::DoNotOptimize(Walk(tree, source));
    }
    // Counts layers, not cells: one walk over 20,000 layers reads 60,000 cells.
    state.SetItemsProcessed(state.iterations() * kLayers);
}

void BM_StandardItemModelLayers(benchmark::State& state)
{
    const QVariantList& maps = LayerMaps();
    for (auto _ : state) {
        QStandardItemModel model;
        auto* category = new QStandardItem("Maps");
        auto* source = new QStandardItem("Server");
        category->appendRow(source);
        // Attached before the layers are added, so each appendRow below goes through the model and
        // its row signals. The model owns the items from here on.
        model.appendRow(category);
        for (const QVariant& element : maps) {
            const QVariantMap map = element.toMap();
            // The empty middle item keeps three columns in each row, the number that Walk reads.
            source->appendRow({new QStandardItem(map.value("title").toString()), new QStandardItem(),
                               new QStandardItem(map.value("abstract").toString())});
        }
        benchmark::DoNotOptimize(Walk(model, source->index()));
    }
    state.SetItemsProcessed(state.iterations() * kLayers);
}

}  // namespace

BENCHMARK(BM_CatalogueTreeLayers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandardItemModelLayers)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
