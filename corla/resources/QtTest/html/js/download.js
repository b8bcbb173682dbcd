// The page's side of a download: for each piece that the native downloader
// asks for, the map shows exactly that piece in the viewport, at the
// download's scale, and the downloader hears when its tiles are drawn.
/* global OpenLayers, _, $, downloader, centerMapByBounds, getUserBoundsSizePixels, isGoodNumber, corlaGlobals,
   setMapSizeInPixels, projectToMap, map: true */

var downloadGlobals = {
    TILE_IMAGE_WAIT_MS: 250,
    TILE_IMAGE_WAIT_RETRIES: 2,
    TILE_IMAGE_WAIT_FINAL_DRAW_MS: 500,
    scaleEpsilon: 0.1,
    mapDefaults: {
        panMethod: null,
        zoomMethod: null,
        fractionalZoom: false,
        tileManager: (typeof OpenLayers !== 'undefined' && OpenLayers.TileManager) ?
            new OpenLayers.TileManager({ tilesPerFrame: 6, frameDelay: 0, moveDelay: 0, zoomDelay: 0 }) : null,
        // No transition between zooms, and the old tiles' copy that a
        // resize lays over the new ones goes as soon as they have loaded.
        layerDefaults: { transitionEffect: null, removeBackBufferDelay: 0 },
        // The map keeps the zoom it is given, also one wider than the window
        // for a layer that wraps the date line.
        adjustZoom: function (zoom) {
            console.log("adjustZoom zoom: " + zoom);
            return zoom;
        }
    }
};

var downloadResolutionOptions = ["scales", "resolutions", "maxScale", "minScale", "maxResolution", "minResolution",
                                 "numZoomLevels", "maxZoomLevel"];

function haveDownloader() { return typeof downloader !== 'undefined' && downloader; }

// The address of a piece's picture: exactly the piece's box (in the grid of
// the image's geotransform) at the piece's size in pixels.
function pieceAddress(layer, piece) {
    var box = new OpenLayers.Bounds(piece.box.left, piece.box.bottom, piece.box.right, piece.box.top);
    return layer.getFullRequestString({
        BBOX: box.toArray(layer.reverseAxisOrder()), WIDTH: piece.image.width, HEIGHT: piece.image.height
    });
}

// The download's layer when it shows each piece as one picture of the
// piece's own box, or null (a layer of tiles, or a fixed image).
function wholePieceLayer() {
    var base = typeof map !== 'undefined' && map ? map.baseLayer : null;
    return base instanceof OpenLayers.Layer.WMS && base.name === "downloader" && base.singleTile ? base : null;
}

// A fresh map that shows the one scale of the download.
function resetMap(scale) {
    var base = map.baseLayer;
    var layer;
    if (base instanceof OpenLayers.Layer.WMS) {
        var layerOptions = _.omit(_.extend({}, base.options, downloadGlobals.mapDefaults.layerDefaults),
                                  downloadResolutionOptions);
        // An area that needs no wrapping across the date line comes as one
        // picture of each piece's own box rather than as a grid of tiles.
        var whole = !!base.maxExtent && base.maxExtent.containsBounds(projectToMap(corlaGlobals.userBounds.clone()));
        if (whole) {
            layerOptions.singleTile = true;
            layerOptions.ratio = 1;
        }
        layer = new OpenLayers.Layer.WMS("downloader", base.url, _.extend({}, base.params), layerOptions);
        layer.corlaParams = base.corlaParams;
        if (whole) {
            // The picture of the piece's own box, whatever the map's view
            // of it: the view's pixels are square, the image's need not be.
            layer.getURL = function (bounds) {
                var piece = downloadGlobals.piece;
                return piece && piece.box ? pieceAddress(this, piece) :
                    OpenLayers.Layer.WMS.prototype.getURL.call(this, bounds);
            };
        }
    } else if (base instanceof OpenLayers.Layer.Image) {
        return;
    } else {
        throw { name: "DownloaderUnknownLayer", message: "Unknown layer type for downloader." };
    }
    var mapOptions = _.omit(_.extend({}, map.options, downloadGlobals.mapDefaults), downloadResolutionOptions);
    mapOptions.scales = [scale];
    map.removeLayer(base);
    map.destroy();
    map = new OpenLayers.Map("map", mapOptions);
    console.log("New Map");
    map.addLayer(layer);
    map.setBaseLayer(layer);
    centerMapByBounds({ bounds: corlaGlobals.userBounds, projectToMap: true });
    map.zoomToScale(scale, false);
}

function prepareMap(mapRequest) {
    // A piece asked for again finds the download's map made.
    if (mapRequest.reqNum === 0 && !mapRequest.retry) {
        resetMap(mapRequest.scale);
        setMapSizeInPixels(mapRequest.image);
        map.updateSize();
        if (Math.abs(mapRequest.scale - map.getScale()) > downloadGlobals.scaleEpsilon) {
            throw { name: "DownloaderInvalidScale", message: "Could not set requested scale!" };
        }
        _.each(map.getLayersByName(corlaGlobals.userBoundsLayerName), function (layer) { map.removeLayer(layer); });
        // Nothing but the tiles is rendered: no controls, no legend, no frame.
        $("div.olControlNoSelect").remove();
        $("div.legend").remove();
        $("#map").css("border", "0");
    } else {
        setMapSizeInPixels(mapRequest.image);
        map.updateSize();
    }
}

// Whether every tile image of the base layer has finished loading.
function areAllTilesComplete() {
    if (typeof map === 'undefined' || !map) {
        console.log("Map isn't ready.");
        return false;
    }
    if (!map.baseLayer || !map.baseLayer.div) {
        console.log("Baselayer isn't ready.");
        return false;
    }
    var children = map.baseLayer.div.childNodes;
    if (!children || children.length === 0) {
        console.log("Baselayer divs aren't ready.");
        return false;
    }
    var complete = 0;
    for (var i = 0; i < children.length; ++i) {
        // A browser calls an image that failed complete too.
        if (!children[i] || children[i].complete !== true || hasLoadError(children[i])) { break; }
        ++complete;
    }
    console.log("At least " + complete + " of " + children.length + " are complete.");
    return complete === children.length;
}

function hasLoadError(node) {
    return !!node && !!node.className && OpenLayers.Element.hasClass(node, "olImageLoadError");
}

// The address of a tile image of the layer that failed for good (after the
// map library's own retries), or null.
function failedTileAddress(layer) {
    if (!layer || !layer.div) { return null; }
    var images = layer.div.getElementsByTagName("img");
    for (var i = 0; i < images.length; ++i) {
        if (hasLoadError(images[i])) { return images[i].getAttribute("src") || images[i].src || ""; }
    }
    return null;
}

// Waits for one piece's tiles and then answers the downloader, once: with
// the piece when its tiles are drawn (marked partial when the wait ran out
// first), or with the server's report when a tile failed for good, which
// ends the download.
function DownloadHandler(options) {
    var self = this;
    var checks = 0;
    var timer = null;
    var answered = false;
    var heard = false;
    var loadEnded = false;
    var failed = null;
    var reqOrigin = options.reqOrigin;
    var mapRequest = options.mapRequest;
    var layer = map.baseLayer;

    function later(fn, ms) {
        if (timer !== null) { window.clearTimeout(timer); }
        timer = window.setTimeout(fn, ms);
    }

    function stop() {
        if (timer !== null) { window.clearTimeout(timer); }
        timer = null;
        window.clearTimeout(fallback);
        layer.events.unregister("loadend", self, onLoadEnd);
        layer.events.unregister("moveend", self, onMoveEnd);
        layer.events.unregister("tileerror", self, onTileError);
    }

    function onAllTilesLoaded(partial) {
        if (answered) { return; }
        answered = true;
        stop();
        if (haveDownloader()) {
            downloader.OnMapResponse(partial ? { request: mapRequest, partial: true } : { request: mapRequest });
        } else {
            console.error("--- onAllTilesLoaded not running within downloader.");
        }
    }

    // A tile failed after its retries: the server is asked once more what
    // it says about the tile's address, and that ends the download.
    function onTileFailed(url) {
        answered = true;
        stop();
        console.error("tile failed, piece " + (mapRequest.reqNum + 1) + ": " + url);
        var report = function (error) {
            error.piece = mapRequest.reqNum + 1;
            if (haveDownloader()) {
                downloader.OnError(error);
            } else {
                console.error("--- tile failure not reported within downloader.");
            }
        };
        if (!url) {
            report(serverReportToCorlaError("A picture of this piece could not be loaded.", url));
            return;
        }
        queryTileReport(url, report, function (type) {
            report(serverReportToCorlaError("The server's answer (" + type + ") could not be drawn as a picture.", url));
        });
    }

    function waitForTiles() {
        if (timer !== null) { window.clearTimeout(timer); }
        timer = null;
        if (answered) { return; }
        var failure = failed !== null ? failed : failedTileAddress(layer);
        if (failure !== null) {
            onTileFailed(failure);
        } else if (areAllTilesComplete()) {
            // After the layer's own end of loading every tile has loaded or
            // failed, and the downloader draws the page itself when it hears
            // of the piece: it goes at once. A check that the layer has not
            // ended gives the page its drawing time first.
            later(onAllTilesLoaded, loadEnded ? 0 : downloadGlobals.TILE_IMAGE_WAIT_FINAL_DRAW_MS);
        } else if (checks + 1 > downloadGlobals.TILE_IMAGE_WAIT_RETRIES) {
            console.error("gave up waiting for tiles, returning partial download...");
            onAllTilesLoaded(true);
        } else {
            ++checks;
            later(waitForTiles, downloadGlobals.TILE_IMAGE_WAIT_MS);
        }
    }

    function onTileError(evt) {
        if (failed === null) { failed = evt && evt.tile && evt.tile.url ? evt.tile.url : ""; }
        heard = true;
        later(waitForTiles, downloadGlobals.TILE_IMAGE_WAIT_MS);
    }

    // The first check follows the layer's end at the next turn, after the
    // layer's own timer has taken the old tiles' copy away; the checks
    // after it keep their spacing.
    function onLoadEnd() {
        layer.events.unregister("loadend", self, onLoadEnd);
        heard = true;
        loadEnded = !(layer.numLoadingTiles > 0);
        checks = 0;
        later(waitForTiles, 0);
    }

    function onMoveEnd() {
        layer.events.unregister("moveend", self, onMoveEnd);
        heard = true;
        loadEnded = true;
        later(waitForTiles, 0);
    }

    layer.events.register("tileerror", self, onTileError);
    if (mapRequest.reqNum === 0 || !(layer instanceof OpenLayers.Layer.Image)) {
        layer.events.register("loadend", self, onLoadEnd);
    } else {
        layer.events.register("moveend", self, onMoveEnd);
    }
    // A tile that is never answered keeps the layer from ending its load:
    // after as long as all the checks take, the last check is made anyway.
    var fallback = window.setTimeout(function () {
        if (heard || answered) { return; }
        layer.events.unregister("loadend", self, onLoadEnd);
        layer.events.unregister("moveend", self, onMoveEnd);
        checks = downloadGlobals.TILE_IMAGE_WAIT_RETRIES;
        waitForTiles();
    }, downloadGlobals.TILE_IMAGE_WAIT_MS * (downloadGlobals.TILE_IMAGE_WAIT_RETRIES + 1));

    this.reqOrigin = reqOrigin;
    this.mapRequest = mapRequest;
}

function requestMap(mapRequest) {
    try {
        console.log("requestMap: " + JSON.stringify(mapRequest));
        downloadGlobals.piece = mapRequest;
        var origin = new OpenLayers.LonLat(mapRequest.origin.longitude, mapRequest.origin.latitude);
        prepareMap(mapRequest);
        var resolution = map.getResolutionForZoom(map.getZoom());
        var px = map.baseLayer.getViewPortPxFromLonLat(origin, resolution);
        console.log("extent: " + map.getExtent() + " origin pixel: " + px + " user bounds size: " +
                    JSON.stringify(getUserBoundsSizePixels(resolution)));
        if (!px || !isGoodNumber(px.x) || !isGoodNumber(px.y)) {
            throw { name: "Invalid number!", message: "Invalid offset." };
        }
        var base = map.baseLayer;
        // A piece asked for again: its pictures are asked for anew, under
        // addresses of their own, so that no stalled answer is waited on.
        var again = !!mapRequest.retry && !!base && !!base.params;
        if (again) { base.params.CORLARETRY = mapRequest.retry; }
        new DownloadHandler({ reqOrigin: origin, mapRequest: mapRequest });
        map.pan(px.x + mapRequest.image.x, px.y + mapRequest.image.y, { animate: false });
        // The picture of the piece's box is drawn also where the view did
        // not move, and every picture of a piece asked for again.
        var layer = again ? base : wholePieceLayer();
        if (layer) { layer.redraw(); }
    } catch (err) {
        console.error("error: " + (err ? err.name + " " + err.message : err));
        if (haveDownloader()) { downloader.OnError(err); }
    }
}
