// The user bounds of the preview page (the rectangle to download, kept in
// WGS 84 degrees), their projection to and from the map through the
// coordinate bridge `positionlib`, their size in pixels, and the fixed
// scales offered for a download.
/* global OpenLayers, _, $, LatLon, corla, positionlib, corlaCache, layerPositionHandler, getCurrentLayerKey,
   CorlaMousePosition, map: true */

var corlaConstants = {
    equirectangularCodes: ["CRS:84", "EPSG:4326", "urn:ogc:def:crs:EPSG:6.6:4326"],
    sphericalMercatorCodes: ["EPSG:900913", "EPSG:3857", "EPSG:102113", "EPSG:102100"],
    sphericalMercatorYLimit: { m: 19971868.880408563, degrees: 85 }
};

var corlaGlobals = {
    params: {},
    numZoomLevels: 16,
    epsilon: 1e-6,
    mapDefaults: { numZoomLevels: 16, fractionalZoom: true },
    mapsDefaultScales: { maxResolution: 'auto', minResolution: 1 / 110000 },
    layerOpts: { maxResolution: 'auto', minResolution: 'auto', wrapDateLine: true },
    queryParams: { format: 'image/png', transparent: true },
    userBounds: null,
    defaultMaxSize: 65536,
    userBoundsLayerName: "User Bounds Layer",
    openLayerCodes: [],
    setUserBounds: function (bounds) {
        this.userBounds = bounds ? bounds.clone() : null;
        console.log("user bounds: " + bounds);
    }
};
corlaGlobals.openLayerCodes = corlaConstants.equirectangularCodes.concat(corlaConstants.sphericalMercatorCodes);
if (typeof OpenLayers !== 'undefined' && OpenLayers.TileManager) {
    corlaGlobals.mapDefaults.tileManager = new OpenLayers.TileManager({ tilesPerFrame: 6 });
}

// ------------------------------------------------------------ small helpers

function pad(n, width, z) {
    z = z || '0';
    n = String(n);
    return n.length >= width ? n : new Array(width - n.length + 1).join(z) + n;
}

function existy(x) { return x !== null && x !== undefined; }

function truthy(x) { return existy(x) && x !== false; }

function comparator(pred) {
    return function (x, y) {
        if (truthy(pred(x, y))) { return -1; }
        if (truthy(pred(y, x))) { return 1; }
        return 0;
    };
}

function greaterThan(x, y) { return x > y; }

function isGoodNumber(n) { return typeof n === 'number' && !isNaN(n) && isFinite(n); }

function dumpObj(obj) {
    var seen = [];
    console.debug(JSON.stringify(obj, function (key, value) {
        if (typeof value === 'function') { return undefined; }
        if (value !== null && typeof value === 'object') {
            if (seen.indexOf(value) >= 0) { return undefined; }
            seen.push(value);
        }
        return value;
    }, 2));
}

// The page's map; an element with the id "map" is not one.
function haveMap() { return typeof map !== 'undefined' && map instanceof OpenLayers.Map; }

function developerMode() { return !!(corlaGlobals.params && corlaGlobals.params.developerMode); }

// The base layer's projection; before the map has one, the map's own
// (an empty preview map is in EPSG:4326).
function getMapProjectionCode() {
    var projection = map.getProjectionObject() || map.projection;
    if (projection instanceof OpenLayers.Projection) { return projection.getCode(); }
    return projection ? String(projection) : "EPSG:4326";
}

function getMapUnits() {
    if (!haveMap()) { return "degrees"; }
    var known = OpenLayers.Projection.defaults[getMapProjectionCode()];
    return known && known.units ? known.units : "degrees";
}

function getMapTileSize() { return haveMap() ? map.getTileSize().w : 256; }

function scaleOfResolution(resolution) { return OpenLayers.Util.getScaleFromResolution(resolution, getMapUnits()); }

function resolutionOfScale(scale) { return OpenLayers.Util.getResolutionFromScale(scale, getMapUnits()); }

// The value of the first encoding declaration (encoding="...") in the
// text, lower-cased; undefined when there is none.
function getXmlEncoding(xml) {
    var found = /encoding\s*=\s*"([^"]*)"/i.exec(String(xml));
    return found ? found[1].toLowerCase() : undefined;
}

// ------------------------------------------------------------ the map

function initializeMap(params) {
    params = params || {};
    if (!params.developerMode) {
        $("#map").on("contextmenu", function () { return false; });
    } else {
        console.log("!!!!!!!!!!!!!!!! CORLA DEVELOPER MODE !!!!!!!!!!!!!!!!");
        corlaGlobals.params = params;
    }
    OpenLayers.IMAGE_RELOAD_ATTEMPTS = 5;
    map = new OpenLayers.Map("map", _.extend({}, corlaGlobals.mapDefaults));
    addMapExtras();
}

// Sizes the map element; the map follows at its next updateSize.
function setMapSizeInPixels(size) {
    $("#map").css({ width: size.width + "px", height: size.height + "px" });
    console.log("setMapSizeInPixels: " + size.width + " " + size.height);
}

// The download needs no resizing.
function uninitializeMap() { $(window).off("resize"); }

function addMapExtras() {
    var scaleLine = new OpenLayers.Control.ScaleLine();
    map.addControl(scaleLine);
    scaleLine.div.style.display = "";
    map.addControl(new CorlaMousePosition());
    map.addControl(new OpenLayers.Control.KeyboardDefaults());

    var pan = new OpenLayers.Control.Navigation({
        title: "Pan around the map.",
        zoomBoxEnabled: false,
        activate: function () {
            if (this.map && this.map.viewPortDiv) { OpenLayers.Element.addClass(this.map.viewPortDiv, "olNavigation"); }
            return OpenLayers.Control.Navigation.prototype.activate.apply(this, arguments);
        },
        deactivate: function () {
            if (this.map && this.map.viewPortDiv) { OpenLayers.Element.removeClass(this.map.viewPortDiv, "olNavigation"); }
            return OpenLayers.Control.Navigation.prototype.deactivate.apply(this, arguments);
        }
    });
    var panel = new OpenLayers.Control.Panel({ defaultControl: pan });
    panel.addControls([pan, new OpenLayers.Control.DrawBounds()]);
    map.addControl(panel);

    // The area's outline: a bright yellow line, drawn over a wide dark copy
    // (centerMapByBounds), so that it stands out on light and dark maps alike.
    map.addLayer(new OpenLayers.Layer.Vector(corlaGlobals.userBoundsLayerName, {
        style: { strokeColor: "#ffff00", strokeWidth: "2", fillOpacity: "0.0", strokeOpacity: "1" }
    }));
}

// ------------------------------------------------------------ connections

// A function for a native signal: an exception out of a signal's call would
// take the page's engine down, so it goes to the dialog's error handler.
function guardedSlot(fn) {
    return function () {
        try {
            return fn.apply(this, arguments);
        } catch (err) {
            if (typeof corla !== 'undefined' && corla && corla.OnError) {
                corla.OnError(err);
            } else {
                console.error((err && err.name) + " " + (err && err.message));
            }
        }
    };
}

var utilSlots = {
    setBounds: guardedSlot(setBounds),
    setBoundsLayer: guardedSlot(setBoundsLayer),
    setUserBoundsCenter: guardedSlot(setUserBoundsCenter)
};

// True once the dialog's bounds signals are connected: the last step of
// the dialog's start script, whose answer says the page is ready.
function utilConnectCorla() {
    if (typeof corla === 'undefined' || !corla) {
        console.log("utilConnectCorla: no corla.");
        return false;
    }
    try {
        corla.SetBounds.connect(utilSlots.setBounds);
        corla.SetBoundsLayer.connect(utilSlots.setBoundsLayer);
        corla.SetBoundsCenter.connect(utilSlots.setUserBoundsCenter);
    } catch (err) {
        corla = null;
        alert("utilConnectCorla: Error connecting corla: " + err.name + " " + err.message);
        return false;
    }
    return true;
}

function utilDisconnectCorla() {
    if (typeof corla === 'undefined' || !corla) { return; }
    try {
        if (corla.SetBounds) { corla.SetBounds.disconnect(utilSlots.setBounds); }
        if (corla.SetBoundsLayer) { corla.SetBoundsLayer.disconnect(utilSlots.setBoundsLayer); }
        if (corla.SetBoundsCenter) { corla.SetBoundsCenter.disconnect(utilSlots.setUserBoundsCenter); }
    } catch (err) {
        console.error("utilDisconnectCorla: " + err.name + " " + err.message);
    }
}

// ------------------------------------------------------------ setting the bounds

function setBounds(bounds, projectToMap) {
    centerMapByBounds({
        bounds: new OpenLayers.Bounds(bounds.west, bounds.south, bounds.east, bounds.north),
        projectToMap: projectToMap
    });
}

function setBoundsLayer(ds, layer) {
    var info = corlaCache.getLayer(ds.url, ds.type, layer.name);
    if (info && info.llbbox) {
        centerMapByBounds({ bounds: new OpenLayers.Bounds(info.llbbox), projectToMap: true });
    }
    if (typeof layerPositionHandler !== 'undefined' && layerPositionHandler && haveMap()) {
        var center = layerPositionHandler.getLayerCenter(ds.url, layer.name);
        if (center) { map.setCenter(center); }
    }
}

function setUserBoundsCenter(userCenter) {
    centerMapByBounds({
        bounds: boundsFromCenterDist(new LatLon(userCenter.lat, userCenter.lon), userCenter.radiusKm),
        projectToMap: true
    });
}

// The bounds of the rhumb-line points at the distance north, east, south
// and west of the centre; across the date line the east edge goes past 180
// (or the west one past -180), on the side nearer the centre.
function boundsFromCenterDist(center, distanceKm) {
    var north = center.rhumbDestinationPoint(0, distanceKm);
    var east = center.rhumbDestinationPoint(90, distanceKm);
    var south = center.rhumbDestinationPoint(180, distanceKm);
    var west = center.rhumbDestinationPoint(270, distanceKm);
    var westLon = west.lon, eastLon = east.lon;
    if (westLon > eastLon) {
        var westDist = Math.abs(west.lon - center.lon);
        var eastDist = Math.abs(east.lon - center.lon);
        if (westDist < eastDist) {
            var newEast = west.lon + 2 * westDist;
            console.log("Crossing dateline, moving east from " + eastLon + " to " + newEast);
            eastLon = newEast;
        } else {
            var newWest = east.lon - 2 * eastDist;
            console.log("Crossing dateline, moving west from " + westLon + " to " + newWest);
            westLon = newWest;
        }
    }
    return new OpenLayers.Bounds(westLon, south.lat, eastLon, north.lat);
}

function centerMapByBounds(boundsParams) {
    var bounds = boundsParams.bounds.clone();
    var projected;
    if (boundsParams.projectToMap) {
        fixMercatorBounds(bounds, "degrees");
        corlaGlobals.setUserBounds(bounds);
        projected = projectToMap(bounds);
    } else {
        fixMercatorBounds(bounds, "m");
        projected = bounds;
        corlaGlobals.setUserBounds(projectFromMap(bounds.clone()));
    }
    if (!haveMap()) { return; }
    if (getMapUnits() === "degrees" && projected.left > projected.right) {
        var old = projected.clone();
        projected.right += 360;
        console.log("Crossing the dateline, changing " + old + " to " + projected);
    }
    var layers = map.getLayersByName(corlaGlobals.userBoundsLayerName);
    if (layers.length > 0) {
        var layer = layers[0];
        layer.removeAllFeatures();
        var outline = new OpenLayers.Feature.Vector(projected.toGeometry(), {}, {
            strokeColor: "#000000", strokeWidth: "6", strokeOpacity: "0.6", fillOpacity: "0.0"
        });
        layer.addFeatures([outline, new OpenLayers.Feature.Vector(projected.toGeometry())]);
        map.setLayerIndex(layer, 100);
        layer.redraw();
    }
    if (map.baseLayer) {
        map.zoomToExtent(projected, true);
        map.setCenter(projected.getCenterLonLat());
    } else {
        console.log("no baselayer, skipping zoom");
    }
}

function fixMercatorBounds(bounds, units) {
    if (!haveMap() || corlaConstants.sphericalMercatorCodes.indexOf(getMapProjectionCode()) < 0) { return; }
    var limit = corlaConstants.sphericalMercatorYLimit[units];
    bounds.top = Math.min(bounds.top, limit);
    bounds.bottom = Math.max(bounds.bottom, -limit);
}

// ------------------------------------------------------------ projection

function boundsToBox(bounds) {
    return {
        min: { x: Math.min(bounds.left, bounds.right), y: Math.min(bounds.bottom, bounds.top) },
        max: { x: Math.max(bounds.left, bounds.right), y: Math.max(bounds.bottom, bounds.top) }
    };
}

function boxToBounds(box) { return new OpenLayers.Bounds(box.min.x, box.min.y, box.max.x, box.max.y); }

function projectPositionLib(params) {
    if (developerMode()) { dumpObj(params); }
    if (typeof positionlib === 'undefined' || !positionlib || !positionlib.Transform) {
        throw { name: "noPositionLib", message: "A necessary library (Positionlib) was not found." };
    }
    var result = positionlib.Transform(params);
    if (result && existy(result.name) && existy(result.message)) { throw result; }
    if (developerMode()) { dumpObj(result); }
    return result;
}

// Carries bounds between two codes; a missing bridge falls back to
// OpenLayers' own projection, any other bridge error goes to the caller.
function projectBounds(bounds, srcCode, destCode) {
    var params = { type: "wms", src: { code: srcCode, box: boundsToBox(bounds) }, dest: { code: destCode } };
    try {
        return boxToBounds(projectPositionLib(params).dest.box);
    } catch (err) {
        if (!err || err.name !== "noPositionLib") { throw err; }
        console.log("Using OL projection.");
        return bounds.clone().transform(new OpenLayers.Projection(srcCode), new OpenLayers.Projection(destCode));
    }
}

function projectToMap(srcBounds) {
    var bounds = srcBounds.clone();
    if (!haveMap()) { return bounds; }
    var code = getMapProjectionCode();
    if (code === "EPSG:4326") { return bounds; }
    return projectBounds(bounds, "EPSG:4326", code);
}

function projectFromMap(srcBounds) {
    if (!haveMap()) { return srcBounds; }
    var bounds = srcBounds.clone();
    var code = getMapProjectionCode();
    if (code === "EPSG:4326") { return bounds; }
    return projectBounds(bounds, code, "EPSG:4326");
}

// ------------------------------------------------------------ queries of the dialog

function getUserBounds() {
    if (!corlaGlobals.userBounds) { return undefined; }
    return { bounds: projectToMap(corlaGlobals.userBounds.clone()), boundsLatLon: corlaGlobals.userBounds.clone() };
}

function getUserBoundsSizePixels(resolution) {
    if (!corlaGlobals.userBounds || !haveMap() || !map.baseLayer) { return undefined; }
    var bounds = projectToMap(corlaGlobals.userBounds);
    return {
        height: Math.abs(bounds.top - bounds.bottom) / resolution,
        width: Math.abs(bounds.right - bounds.left) / resolution
    };
}

function boundsGetLatLonSize(bounds) {
    if (bounds.getWidth() < 0) { bounds = bounds.wrapDateLine(); }
    return { width: bounds.getWidth(), height: bounds.getHeight() };
}

function getLayerMinMaxScales(layerInfo) {
    return {
        minScale: layerInfo && isGoodNumber(layerInfo.minScale) ? layerInfo.minScale : undefined,
        maxScale: layerInfo && isGoodNumber(layerInfo.maxScale) ? layerInfo.maxScale : undefined
    };
}

function getErrorUrl(layerKey) { return [layerKey.url, layerKey.type, layerKey.name].join(","); }

function validateBounds(bounds, layerKey) {
    if (!bounds) {
        throw { name: "noBounds",
                message: "The server did not return a boundary for the selected layer.  No image will be downloaded.",
                URL: getErrorUrl(layerKey) };
    }
    if (bounds.getWidth() === 0 || bounds.getHeight() === 0) {
        throw { name: "emptyBounds",
                message: "The server did not return a valid boundary (empty) for the selected layer.  No image will be downloaded.",
                URL: getErrorUrl(layerKey) };
    }
}

function getFixedScales() {
    var layerKey = typeof getCurrentLayerKey === 'function' ? getCurrentLayerKey() : undefined;
    if (!haveMap() || !layerKey) {
        console.log("No map or no layerKey.");
        return [];
    }
    var layerInfo = corlaCache.getLayer(layerKey.url, layerKey.type, layerKey.name);
    if (!layerInfo) {
        console.log("No layerInfo.");
        return [];
    }
    var bounds = corlaGlobals.userBounds ? projectToMap(corlaGlobals.userBounds) : undefined;
    validateBounds(bounds, layerKey);

    var scales = [];
    var baseLayer = map.baseLayer;
    if (baseLayer instanceof OpenLayers.Layer.Image) {
        var extent = baseLayer.extent;
        var resolution = Math.min(extent.getWidth(), extent.getHeight()) /
            Math.min(baseLayer.size.w, baseLayer.size.h);
        scales.push(scaleOfResolution(resolution));
        console.log("Image layer detected, there can only be one scale: " + scales[0]);
        return scales;
    }
    var size = boundsGetLatLonSize(bounds);
    var minSize = Math.min(size.width, size.height);
    var tileSize = getMapTileSize();
    var lines = ["size\tresolution\tscale"];
    for (var i = 0; i < corlaGlobals.numZoomLevels; ++i) {
        var res = minSize / (tileSize * Math.pow(2, i));
        scales.push(scaleOfResolution(res));
        lines.push(minSize + "\t" + res + "\t" + scales[i]);
    }
    console.log(lines.join("\n"));

    var layerScales = getLayerMinMaxScales(layerInfo);
    var hasMin = isGoodNumber(layerScales.minScale) && layerScales.minScale > 0;
    var hasMax = isGoodNumber(layerScales.maxScale) && layerScales.maxScale > 0;
    var minScale = hasMin ? layerScales.minScale : scaleOfResolution(minSize / tileSize);
    var maxScale = hasMax ? layerScales.maxScale : scaleOfResolution(minSize / corlaGlobals.defaultMaxSize);
    var eps = corlaGlobals.epsilon;
    scales = _.filter(scales, function (s) { return maxScale - eps <= s && s <= minScale + eps; });
    if (hasMin) { scales.push(layerScales.minScale); }
    if (hasMax) { scales.push(layerScales.maxScale); }
    scales = _.uniq(scales.sort(comparator(greaterThan)), true);
    scales = _.filter(scales, function (s) {
        var res = resolutionOfScale(s);
        var px = getUserBoundsSizePixels(res);
        var w = Math.round(px.width + 1), h = Math.round(px.height + 1);
        console.log("scale " + s + " resolution " + res + " size " + w + " x " + h);
        return w >= tileSize || h >= tileSize;
    });
    return scales;
}
