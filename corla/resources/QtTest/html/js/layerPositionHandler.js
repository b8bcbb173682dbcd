// Where the user last looked at each layer: the map's centre when the
// layer leaves the map, under the layer's URL, "|" and its first name.
/* global OpenLayers */

var layerPositionHandler = (function () {
    var layerPositions = {};

    function layerKey(layer) {
        if (!(layer instanceof OpenLayers.Layer.WMS) || !layer.params || !layer.params.LAYERS) { return undefined; }
        var names = layer.params.LAYERS;
        var first = OpenLayers.Util.isArray(names) ? names[0] : String(names).split(",")[0];
        return layer.url + "|" + first;
    }

    return {
        register: function (map) {
            map.events.register("preremovelayer", null, function (evt) {
                var key = layerKey(evt.layer);
                if (!key) { return; }
                var center = map.getCenter();
                layerPositions[key] = center;
                console.log("Saved map center " + center + " to layerPositions " + key);
            });
        },
        getLayerCenter: function (url, layerName) { return layerPositions[url + "|" + layerName]; }
    };
}());
