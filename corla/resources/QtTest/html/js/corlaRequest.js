// A server's capabilities, fetched once and kept in the caches
// (corlaRequest), and the display of one of its layers in the preview map
// (requestLayerMap).
/* global OpenLayers, _, corla, corlaCache, corlaLruCache, corlaGlobals, getXmlEncoding, centerMapByBounds,
   getLayerMinMaxScales, isGoodNumber, addMapExtras, registerEventHandlers, zoomWorkAround, layerPositionHandler,
   map: true */

function haveCorla(member) { return typeof corla !== 'undefined' && corla && !!corla[member]; }

// ------------------------------------------------------------ connections

function corlaRequestConnectCorla() {
    if (typeof corla === 'undefined' || !corla) { return; }
    try {
        corla.RequestLayerMap.connect(requestLayerMap);
        corla.RequestCorla.connect(corlaRequest);
        if (corla.ClearLayerMap) { corla.ClearLayerMap.connect(clearLayerMap); }
    } catch (err) {
        corla = null;
        var text = "corlaRequestConnectCorla: Error connecting corla: " + err.name + " " + err.message;
        alert(text);
        console.error(text);
    }
}

function corlaRequestDisconnectCorla() {
    if (typeof corla === 'undefined' || !corla) { return; }
    try {
        if (corla.RequestLayerMap) { corla.RequestLayerMap.disconnect(requestLayerMap); }
        if (corla.RequestCorla) { corla.RequestCorla.disconnect(corlaRequest); }
        if (corla.ClearLayerMap) { corla.ClearLayerMap.disconnect(clearLayerMap); }
    } catch (err) {
        console.log("corlaRequestDisconnectCorla: Error disconnecting corla: " + err.name + " " + err.message);
    }
}

// ------------------------------------------------------------ capabilities

function clearCaches(url, service) {
    console.log("Flushing cache of " + service + " " + url);
    corlaCache.erase(url, service);
    corlaLruCache.erase(url, service);
}

function corlaRequest(args) {
    try {
        if (args.flush === true) { clearCaches(args.url, args.service); }
        var cached = corlaCache.get(args.url, args.service);
        if (cached) {
            console.log("Retrieved response from memory cache.");
        } else {
            cached = corlaLruCache.get(args.url, args.service);
            if (cached) {
                console.log("Retrieved response from LRU cache, saving to in memory cache.");
                corlaCache.setResponse(args.url, args.service, cached.request, cached.response);
            }
        }
        if (cached) {
            try {
                validateCapabilities(cached.response);
            } catch (invalid) {
                console.log("Problem with previously cached response, ignoring it and sending request.");
                corlaCache.erase(args.url, args.service);
                corlaLruCache.erase(args.url, args.service);
                cached = undefined;
            }
        }
        if (cached) {
            if (haveCorla("OnResponse")) { corla.OnResponse({ url: args.url, service: args.service }); }
            return;
        }
        var impl = new CorlaRequestImpl(args.url, args.service, args.request, args.encoding);
        OpenLayers.Request.GET(impl.config);
    } catch (err) {
        console.error(err.name + ": " + err.message);
        if (haveCorla("OnError")) { corla.OnError(err); }
    }
}

function CorlaRequestImpl(url, service, req, encoding) {
    var self = this;
    this.url = url;
    this.service = service;
    this.req = req;
    this.encoding = encoding;
    this.onFailure = haveCorla("OnError") ? function (err) { corla.OnError(err); } :
        function (err) { console.error(err.name + ": " + err.message); };
    this.onSuccess = haveCorla("OnResponse") ? function (res) { corla.OnResponse(res); } :
        function (res) { console.log("Response for " + res.service + " " + res.url); };
    if (encoding) { console.log("CorlaRequestImpl with forced encoding " + encoding); }
    this.config = {
        url: url,
        encoding: encoding,
        params: { service: service, request: req },
        scope: this,
        success: this.success,
        failure: this.failure,
        xmlHttpRequestFactory: function () {
            var request = new window.XMLHttpRequest();
            if (self.encoding) {
                var mimeType = "text/xml; charset=" + self.encoding;
                console.log("Using mimetype " + mimeType);
                request.overrideMimeType(mimeType);
            } else {
                console.log("Using default mimetype / encoding.");
            }
            return request;
        }
    };
}

CorlaRequestImpl.prototype.success = function (response) {
    // A request that never got an answer (refused, aborted) has no status;
    // it failed, and the server was not asked what it serves.
    if (!response.status) {
        this.failure(response);
        return;
    }
    if (!this.encoding) {
        var marked = markedEightBitEncoding(response.responseText);
        if (marked) {
            console.log("Requesting GetCapabilities again as 8-bit text behind a UTF-16 mark, " + marked);
            var self = this;
            requestMarkedText(this.url, { service: this.service, request: this.req }, marked, function (text) {
                self.encoding = marked;
                self.success(text);
            }, function (failed) { self.failure(failed); });
            return;
        }
        var declared = getXmlEncoding(response.responseXML ? response.responseXML : response.responseText);
        if (declared && declared !== "utf-8") {
            console.log("Requesting GetCapabilities again, " + declared);
            corlaRequest({ url: this.url, service: this.service, request: this.req, encoding: declared });
            return;
        }
    }
    var caps;
    try {
        caps = parseCapabilities(response);
        parseLayers(caps.capability);
    } catch (err) {
        var error = (err && typeof err === 'object') ? err : { details: String(err) };
        error.name = "NoCaps";
        error.URL = this.url;
        error.message = "Problem parsing results returned by the server - perhaps this isn't a WMS server?";
        console.error(error.name + ": " + error.message);
        console.log(String(response.responseText).substring(0, 4096));
        this.onFailure(error);
        return;
    }
    corlaCache.setResponse(this.url, this.service, this.req, caps);
    try {
        corlaLruCache.setResponse(this.url, this.service, this.req, caps);
    } catch (stored) {
        console.log("Couldn't set a response in the LRU cache: " + (stored && stored.message ? stored.message : stored));
    }
    this.onSuccess({ url: this.url, service: this.service });
};

CorlaRequestImpl.prototype.failure = function (response) {
    this.onFailure({ name: "XMLRequestFailure", message: "HTTP error while connecting to server.", URL: this.url,
                     Status: response.status });
};

// A text that began with a UTF-16 mark (FF FE or FE FF) is read as UTF-16
// by the browser, whatever follows. When what follows is 8-bit text (some
// servers put the mark before it), the characters taken back to their
// bytes begin with an XML declaration: the 8-bit encoding that it names,
// else undefined.
function markedEightBitEncoding(text) {
    if (typeof text !== 'string' || text.length === 0) { return undefined; }
    var start = text.charCodeAt(0) === 0xFEFF ? 1 : 0;
    var end = Math.min(text.length, start + 128);
    var little = "", big = "";
    for (var i = start; i < end; ++i) {
        var c = text.charCodeAt(i);
        little += String.fromCharCode(c & 0xFF, c >> 8);
        big += String.fromCharCode(c >> 8, c & 0xFF);
    }
    var declaration = /^<\?xml\s[^>]*?encoding\s*=\s*["']([A-Za-z0-9._:-]+)["']/;
    var found = declaration.exec(little) || declaration.exec(big);
    if (!found || /^(utf-?16|ucs-?2)/i.test(found[1])) { return undefined; }
    return found[1].toLowerCase();
}

// Asks for the capabilities once more as bytes, and reads them without
// their 2-byte mark in the encoding given; done gets a response with the
// text, failed the request when it fails.
function requestMarkedText(url, params, encoding, done, failed) {
    var request = new window.XMLHttpRequest();
    request.open("GET", OpenLayers.Util.urlAppend(url, OpenLayers.Util.getParameterString(params)));
    request.responseType = "arraybuffer";
    request.onload = function () {
        if (!request.status || request.status >= 400 || !request.response) {
            failed(request);
            return;
        }
        var bytes = new Uint8Array(request.response);
        var mark = bytes.length >= 2 && ((bytes[0] === 0xFF && bytes[1] === 0xFE) || (bytes[0] === 0xFE && bytes[1] === 0xFF));
        var reader = new FileReader();
        reader.onload = function () { done({ status: request.status, responseText: reader.result, responseXML: null }); };
        reader.onerror = function () { failed(request); };
        reader.readAsText(new Blob([bytes.subarray(mark ? 2 : 0)]), encoding);
    };
    request.onerror = function () { failed(request); };
    request.onabort = request.onerror;
    request.send();
}

function parseCapabilities(response) {
    if (!response || (!response.responseXML && !response.responseText)) {
        throw { name: "NoResponse", message: "No response." };
    }
    var doc = response.responseXML;
    if (!doc || !doc.documentElement) {
        // A text that is not well-formed XML (cut short, say) is refused
        // rather than read as far as it goes.
        doc = new DOMParser().parseFromString(response.responseText, "text/xml");
    }
    if (!doc || !doc.documentElement || doc.getElementsByTagName("parsererror").length > 0) {
        throw { name: "XMLParseError", message: "The answer is not well-formed XML." };
    }
    var caps;
    try {
        caps = new OpenLayers.Format.WMSCapabilities().read(doc);
    } catch (err) {
        if (typeof err === 'string') { throw { name: "ReaderError", message: err }; }
        throw err;
    }
    validateCapabilities(caps);
    return caps;
}

function validateCapabilities(caps) {
    if (!caps || !caps.capability || !caps.service || !caps.version) {
        throw { name: "InvalidCapabilities", message: "The capabilities lack capability, service or version." };
    }
}

function parseLayers(capability) {
    if (!capability || !capability.layers || capability.layers.length === 0) {
        throw { name: "NoLayers", message: "The capabilities list no layers." };
    }
}

// ------------------------------------------------------------ layer display

function requestLayerMap(ds, reqLayer) {
    try {
        console.log("requestLayerMap " + JSON.stringify(ds) + " " + JSON.stringify(reqLayer));
        if (typeof map !== 'undefined' && map instanceof OpenLayers.Map) {
            _.each(map.getControlsByClass("OpenLayers.Control.ScaleLine").concat(
                map.getControlsByClass("CorlaMousePosition")), function (control) {
                if (control.div) { control.div.style.display = ""; }
            });
        }
        if (ds.type === "WMS") {
            requestWmsLayerMap(ds, reqLayer);
        } else {
            console.error("Unknown DataSource type: " + ds.type);
        }
    } catch (err) {
        console.error("requestLayerMap: " + err.name + " " + err.message);
        clearLayerMap();
        if (haveCorla("OnError")) { corla.OnError(err); }
    }
}

// The preview without a layer, as the page starts: a layer that could not
// be shown, or a row that is no layer, leaves nothing of the layer before
// on the map.
function clearLayerMap() {
    try {
        var live = typeof map !== 'undefined' && map instanceof OpenLayers.Map && !!map.layers;
        if (live && !map.baseLayer) { return; }
        if (live) { map.destroy(); }
        map = new OpenLayers.Map("map", _.extend({}, corlaGlobals.mapDefaults));
        addMapExtras();
    } catch (err) {
        console.error("clearLayerMap: " + err.name + " " + err.message);
    }
}

function requestWmsLayerMap(ds, reqLayer) {
    var layerInfo = corlaCache.getLayer(ds.url, ds.type, reqLayer.name);
    var serverResponse = corlaCache.getResponse(ds.url, ds.type);
    var code = layerGetProjectionCode(layerInfo);
    if (!code) {
        var keys = _.keys(layerInfo && layerInfo.srs ? layerInfo.srs : {});
        throw {
            name: "UnknownCrs", expected: true,
            message: "The layer selected is referenced by the unsupported coordinate system(s): " +
                _.map(keys, function (k) { return "'" + k.toUpperCase() + "'"; }).join(", ") + ". " +
                "Layers need to be provided by the server in either an equirectangular (WGS84, EPSG:4326) or a " +
                "spherical Mercator coordinate system like EPSG:900913. The image will not be imported."
        };
    }
    var version = serverResponse ? serverResponse.version : undefined;
    var params = _.extend({}, corlaGlobals.queryParams, { layers: [reqLayer.name], version: version });
    if (parseFloat(version) >= 1.3) { params.exceptions = "XML"; }
    var name = layerInfo ? layerInfo.name : reqLayer.name;
    var title = layerInfo ? layerInfo.title : "unknown";
    console.log("Requesting layer " + name + " " + title);

    var layer;
    if (layerInfo && layerInfo.fixedWidth > 0 && layerInfo.fixedHeight > 0) {
        layer = getWmsFixedImageLayer(ds.url, serverResponse, layerInfo);
    } else {
        layer = new OpenLayers.Layer.WMS(title, ds.url, params, _.extend({}, corlaGlobals.layerOpts));
    }
    layer.corlaParams = { SERVICE: ds.type, LAYERS: reqLayer.name, URL: ds.url };

    if (typeof map !== 'undefined' && map instanceof OpenLayers.Map) {
        if (map.baseLayer) { map.removeLayer(map.baseLayer); }
        map.destroy();
        console.log("New Map");
    }
    var options = _.extend({}, corlaGlobals.mapDefaults);
    if (code !== "EPSG:4326") {
        options.projection = code;
        options.displayProjection = "EPSG:4326";
    }
    var scales = getLayerMinMaxScales(layerInfo);
    if (!isGoodNumber(scales.minScale) && !isGoodNumber(scales.maxScale)) {
        _.extend(options, corlaGlobals.mapsDefaultScales);
    } else {
        if (isGoodNumber(scales.minScale)) { options.minScale = scales.minScale; }
        if (isGoodNumber(scales.maxScale)) { options.maxScale = scales.maxScale; }
    }
    map = new OpenLayers.Map("map", options);
    zoomWorkAround.register(map);
    layerPositionHandler.register(map);
    addMapExtras();
    map.addLayer(layer);
    map.setBaseLayer(layer);
    if (haveCorla("OnProgress")) { registerEventHandlers(layer, corla.OnProgress); }

    if (corlaGlobals.userBounds) {
        console.log("EXTENTS: Setting to previously selected user bounds:" + corlaGlobals.userBounds);
        centerMapByBounds({ bounds: corlaGlobals.userBounds.clone(), projectToMap: true });
    } else if (layerInfo && layerInfo.llbbox) {
        console.log("EXTENTS: Setting to WMS layer extents:" + layerInfo.llbbox);
        centerMapByBounds({ bounds: new OpenLayers.Bounds(layerInfo.llbbox), projectToMap: true });
    }
}

// The first code that the preview shows among those the layer lists (one
// key may hold several codes separated by blanks); exact, case included.
function layerGetProjectionCode(layerInfo) {
    if (!layerInfo || !layerInfo.srs) { return undefined; }
    var codes = [];
    _.each(layerInfo.srs, function (value, key) {
        if (value === true) { codes = codes.concat(String(key).split(/\s+/)); }
    });
    return _.find(corlaGlobals.openLayerCodes, function (code) { return codes.indexOf(code) >= 0; });
}

function wmsGetImageFormat(serverResponse, layerInfo) {
    var preferred = ["image/png", "image/jpeg"];
    var pick = function (formats) {
        return _.isArray(formats) ? _.find(preferred, function (f) { return formats.indexOf(f) >= 0; }) : undefined;
    };
    var getmap = serverResponse && serverResponse.capability && serverResponse.capability.request ?
        serverResponse.capability.request.getmap : undefined;
    return pick(layerInfo ? layerInfo.format : undefined) || pick(getmap ? getmap.format : undefined) || "image/png";
}

function getWmsFixedImageLayer(serverUrl, serverResponse, layerInfo) {
    var code = layerGetProjectionCode(layerInfo);
    var size = new OpenLayers.Size(layerInfo.fixedWidth, layerInfo.fixedHeight);
    var box = layerInfo.bbox && layerInfo.bbox[code] ? layerInfo.bbox[code].bbox : layerInfo.llbbox;
    var bounds = new OpenLayers.Bounds(box);
    var query = new OpenLayers.Layer.WMS("QueryLayer", serverUrl, {
        layers: [layerInfo.name], version: serverResponse ? serverResponse.version : undefined,
        format: wmsGetImageFormat(serverResponse, layerInfo)
    }, { projection: new OpenLayers.Projection(code), tileSize: size });
    query.map = {
        getProjectionObject: function () { return new OpenLayers.Projection(code); },
        getResolution: function () { return 1.0; },
        getTileSize: function () { return new OpenLayers.Size(256, 256); }
    };
    var url = query.getURL(bounds);
    console.log("Creating fixed image layer: " + url);
    return new OpenLayers.Layer.Image(layerInfo.title, url, bounds, size, { numZoomLevels: 1 });
}

function getCurrentLayerKey() {
    if (typeof map === 'undefined' || !(map instanceof OpenLayers.Map) || !map.baseLayer ||
        !map.baseLayer.corlaParams) {
        return undefined;
    }
    var p = map.baseLayer.corlaParams;
    return { url: p.URL, type: p.SERVICE, name: p.LAYERS };
}

function getCurrentLayer() {
    var key = getCurrentLayerKey();
    if (!key) { return undefined; }
    var record = { svc: _.clone(key) };
    var entry = corlaCache.get(key.url, key.type);
    var layers = entry && entry.response && entry.response.capability ? entry.response.capability.layers : [];
    /* eslint-disable-next-line eqeqeq */
    var info = _.find(layers || [], function (l) { return l.name == key.name; });
    if (info) { record.svc.title = info.title; }
    var projection = map.baseLayer.projection;
    if (projection) {
        record.projection = { projCode: projection.getCode() };
        console.log("Current layer projection: " + record.projection.projCode);
    } else {
        console.log("Current layer NO projection. ");
    }
    return record;
}
